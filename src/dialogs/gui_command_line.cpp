// The desktop application's command line.
#include "dialogs/gui_command_line.h"

#include "support/version.h"

namespace tessel {

GuiCommandLine ParseGuiCommandLine(const std::vector<std::string>& arguments) {
  GuiCommandLine result;
  GuiCommandLine::Action asked = GuiCommandLine::Action::Run;
  bool options_end = false;
  for (const std::string& argument : arguments) {
    const bool option = !options_end && argument.size() > 1 && argument[0] == '-';
    if (!options_end && argument == "--") {
      options_end = true;
    } else if (option && (argument == "--help" || argument == "-h")) {
      if (asked == GuiCommandLine::Action::Run) asked = GuiCommandLine::Action::Help;
    } else if (option && (argument == "--version" || argument == "-v")) {
      if (asked == GuiCommandLine::Action::Run) asked = GuiCommandLine::Action::Version;
    } else if (option) {
      if (result.error.empty()) result.error = "unknown option " + argument;
    } else if (result.recording.empty()) {
      result.recording = argument;
    } else if (result.error.empty()) {
      result.error = "one recording at a time: " + result.recording + " and " + argument;
    }
  }
  if (asked != GuiCommandLine::Action::Run) {
    result.action = asked;
  } else if (!result.error.empty()) {
    result.action = GuiCommandLine::Action::Error;
  }
  return result;
}

std::string GuiHelpText() {
  return "Usage: tessel [OPTION]... [RECORDING]\n"
         "Convert IRIG 106 Chapter 10 flight-test recordings into DRUX archives of minor\n"
         "frames and their setup files: the desktop application.\n"
         "\n"
         "With RECORDING (a .c10 or .ch10 file) the program starts by loading it, as\n"
         "File > Load does: the stream chooser opens on its recorder channels.\n"
         "\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  -v, --version  show the version and the licence and exit\n"
         "  --             take the next argument as the recording even when it starts\n"
         "                 with '-'\n"
         "\n"
         "The toolkit's own options (such as -platform NAME or -style NAME) are taken too.\n"
         "\n"
         "Files:\n"
         "  Tessel.Cfg (the options), Tessel.Log (the log of the run) and\n"
         "  Protect_Tessel.lock (which keeps a second copy from running) live in the start\n"
         "  directory: the current directory, or $XDG_STATE_HOME/tessel\n"
         "  (~/.local/state/tessel) when the program is started from the home directory or\n"
         "  from / as the desktop menu and file managers do. The About box and\n"
         "  View > Error Log show where it is.\n"
         "\n"
         "See also tessel-cli (converting without a screen) and tessel-logview (the log).\n";
}

std::string GuiVersionText() {
  return std::string("tessel ") + kProgramVersion + "\n" + kCopyrightLine + "\n" +
         "Licence: " + kLicenceName +
         " (see the LICENSE file). Tessel is free software and comes with no\n"
         "warranty of any kind.\n";
}

std::string GuiUsageErrorText(const std::string& error) {
  return "tessel: " + error + "\nTry 'tessel --help' for more information.\n";
}

}  // namespace tessel
