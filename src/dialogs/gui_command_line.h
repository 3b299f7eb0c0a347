// The desktop application's command line: `tessel [--help | --version] [RECORDING]`.
//
// The toolkit takes its own options (-platform, -style, ...) out of the arguments when
// its application object is made, and that needs a display; so --help and --version are
// looked for first, among the raw arguments, and answered without one. The remaining
// arguments are read again once the toolkit has taken its own.
#pragma once

#include <string>
#include <vector>

namespace tessel {

struct GuiCommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  std::string recording;  // RECORDING, as given; empty when none
  std::string error;      // for Action::Error: what is wrong
};

// Reads the arguments after the program name. --help (-h) or --version (-v) anywhere
// before "--" wins, the first of them given; otherwise an unknown option or a second
// recording is an error. "--" makes the next argument a recording even when it starts
// with '-'.
GuiCommandLine ParseGuiCommandLine(const std::vector<std::string>& arguments);

// What --help prints (help2man reads it to make the manual page).
std::string GuiHelpText();
// What --version prints: "tessel <version>", the copyright and the licence.
std::string GuiVersionText();
// The error line and the hint to --help, for standard error.
std::string GuiUsageErrorText(const std::string& error);

}  // namespace tessel
