// Choosing and entering the desktop application's start directory.
#include "dialogs/start_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/files.h"

namespace tessel {

namespace {

namespace fs = std::filesystem;

// The path without "." and ".." parts or a trailing separator ("/" stays "/").
fs::path Plain(const std::string& path) {
  fs::path plain = fs::path(path).lexically_normal();
  if (!plain.has_filename() && plain.has_relative_path()) plain = plain.parent_path();
  return plain;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string PasswordHome() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

StartDirectoryChoice ChooseStartDirectory(const std::string& current, const std::string& home,
                                          const std::string& xdg_state_home) {
  StartDirectoryChoice choice;
  choice.directory = current;
  choice.files_directory = current;
  const fs::path here = Plain(current);
  const bool at_root = here == fs::path("/");
  const bool at_home = !home.empty() && here == Plain(home);
  if (!at_root && !at_home) return choice;

  // A relative XDG_STATE_HOME is to be ignored, as the XDG base directory rules say.
  fs::path state;
  if (!xdg_state_home.empty() && fs::path(xdg_state_home).is_absolute()) {
    state = Plain(xdg_state_home);
  } else if (!home.empty() && fs::path(home).is_absolute()) {
    state = Plain(home) / ".local" / "state";
  } else {
    return choice;
  }
  choice.directory = (state / "tessel").string();
  // From the root the dialogs had better start at home, where the recordings are.
  if (at_root && !home.empty()) choice.files_directory = Plain(home).string();
  choice.moved = true;
  return choice;
}

std::string EnterStartDirectory(const StartDirectoryChoice& choice) {
  std::error_code error;
  if (choice.moved && !fs::is_directory(choice.directory, error)) {
    // The state directory holds a log of what was converted: the user's alone.
    const mode_t previous = ::umask(077);
    fs::create_directories(choice.directory, error);
    ::umask(previous);
    if (error) return "cannot create " + choice.directory + ": " + error.message();
  }
  if (::chdir(choice.directory.c_str()) != 0) {
    return "cannot enter " + choice.directory + ": " + SystemErrorText(errno);
  }
  return {};
}

StartDirectoryChoice ChooseProcessStartDirectory() {
  std::error_code error;
  std::string current = fs::current_path(error).string();
  std::string home = Environment("HOME");
  if (home.empty()) home = PasswordHome();
  // The current directory comes with its links resolved; HOME may name it through one.
  std::error_code not_same;
  if (!home.empty() && !current.empty() && fs::equivalent(current, home, not_same)) current = home;
  return ChooseStartDirectory(current, home, Environment("XDG_STATE_HOME"));
}

}  // namespace tessel
