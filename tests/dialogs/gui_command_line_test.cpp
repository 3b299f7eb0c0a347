// The desktop application's command line: help, version, a recording, and what is refused.
#include "dialogs/gui_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel {
namespace {

using Action = GuiCommandLine::Action;

TEST(ParseGuiCommandLine, ReadsHelpVersionAndOneRecording) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    const char* recording;
    const char* error;
  };
  const Case cases[] = {
      {{}, Action::Run, "", ""},
      {{"FLIGHT7.c10"}, Action::Run, "FLIGHT7.c10", ""},
      {{"/data/a b.ch10"}, Action::Run, "/data/a b.ch10", ""},
      {{"--help"}, Action::Help, "", ""},
      {{"-h"}, Action::Help, "", ""},
      {{"--version"}, Action::Version, "", ""},
      {{"-v"}, Action::Version, "", ""},
      // The first of the two wins, wherever they stand; what else is there does not count.
      {{"FLIGHT7.c10", "--version", "--help"}, Action::Version, "FLIGHT7.c10", ""},
      {{"-platform", "offscreen", "--help"}, Action::Help, "offscreen", "unknown option -platform"},
      // "--" ends the options: a recording may start with '-', and so may not a help.
      {{"--", "-odd.c10"}, Action::Run, "-odd.c10", ""},
      {{"--", "--help"}, Action::Run, "--help", ""},
      // A lone "-" is a name, not an option.
      {{"-"}, Action::Run, "-", ""},
      {{"--frobnicate"}, Action::Error, "", "unknown option --frobnicate"},
      {{"a.c10", "b.c10"}, Action::Error, "a.c10", "one recording at a time: a.c10 and b.c10"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    const GuiCommandLine line = ParseGuiCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.recording, c.recording);
    EXPECT_EQ(line.error, c.error);
  }
}

// help2man makes the manual page from these: a Usage line, option lines that start with
// blanks and a dash, and a first version line of the program's name and version.
TEST(GuiCommandLineTexts, HaveTheShapeTheManualPageIsMadeFrom) {
  const std::string help = GuiHelpText();
  EXPECT_EQ(help.rfind("Usage: tessel [OPTION]... [RECORDING]\n", 0), 0u);
  for (const char* option : {"\n  -h, --help ", "\n  -v, --version ", "\n  --  "}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_NE(help.find("$XDG_STATE_HOME/tessel"), std::string::npos);
  for (std::size_t start = 0; start < help.size();) {
    const std::size_t end = help.find('\n', start);
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }

  const std::string version = GuiVersionText();
  EXPECT_EQ(version.rfind("tessel 1.10\nCopyright (c) The Tessel developers\nLicence: MIT", 0), 0u)
      << version;
  EXPECT_EQ(GuiUsageErrorText("unknown option -x"),
            "tessel: unknown option -x\nTry 'tessel --help' for more information.\n");
}

}  // namespace
}  // namespace tessel
