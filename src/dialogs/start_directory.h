// Where the desktop application keeps its options file, its log and its single-instance
// lock: the directory current at start-up, unless that is the home directory or the root
// (what a launch from the desktop menu or a file manager gives), where those files do not
// belong. Then they live in the user's state directory, $XDG_STATE_HOME/tessel
// (~/.local/state/tessel when the variable is unset or not an absolute path), and the
// file dialogs start in the directory the program was started from.
#pragma once

#include <string>

namespace tessel {

struct StartDirectoryChoice {
  std::string directory;        // the start directory: options, log and lock
  std::string files_directory;  // where the file dialogs start while the options name none
  bool moved = false;           // `directory` is the state directory, not the current one
};

// The choice for a start in `current` with the environment's HOME and XDG_STATE_HOME
// (either may be empty). Paths are compared after removing "." and ".." parts and
// trailing separators. Without a home directory and a usable XDG_STATE_HOME the current
// directory stays.
StartDirectoryChoice ChooseStartDirectory(const std::string& current, const std::string& home,
                                          const std::string& xdg_state_home);

// Creates the chosen directory when it was moved (with its parents; readable by the user
// alone) and makes it the current directory. On failure the current directory stays and
// the result says why ("cannot create <dir>: <reason>"); empty on success.
std::string EnterStartDirectory(const StartDirectoryChoice& choice);

// ChooseStartDirectory for this process: the current directory, HOME (the password
// database's home when unset) and XDG_STATE_HOME.
StartDirectoryChoice ChooseProcessStartDirectory();

}  // namespace tessel
