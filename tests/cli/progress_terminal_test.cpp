// tessel-cli convert on a terminal: through a pseudo-terminal of a given width, every
// progress line fits in it (a wrapped line would scroll the terminal at each refresh),
// and a whole recording ends at 100 %.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_files.h"

namespace tessel::test {
namespace {

struct TerminalRun {
  int status = -1;
  std::string output;  // everything the terminal received
};

// Runs tessel-cli in `directory` with standard input, output and error on a new
// pseudo-terminal of `columns` columns (0: a terminal that reports no size), with COLUMNS
// set to `columns_variable` (unset when empty).
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& directory,
                          unsigned short columns, const std::string& columns_variable) {
  // Everything the child needs is made before the fork.
  std::string program = CliPath();
  std::vector<std::string> copies = args;
  std::vector<char*> argv{program.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string(*variable).rfind("COLUMNS=", 0) != 0) environment.emplace_back(*variable);
  }
  if (!columns_variable.empty()) environment.push_back("COLUMNS=" + columns_variable);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (child < 0) return {};
  if (child == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  TerminalRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n > 0) {
      run.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has gone and closed its side
    }
  }
  ::close(terminal);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// The progress lines the terminal showed: the pieces between carriage returns and line
// feeds that start with a percentage, without the erase-to-end-of-line sequence.
std::vector<std::string> ProgressLines(const std::string& output) {
  std::vector<std::string> lines;
  std::string piece;
  const auto take = [&] {
    const std::size_t erase = piece.find("\033[K");
    if (erase != std::string::npos) piece.erase(erase);
    const std::size_t percent = piece.find('%');
    if (percent != std::string::npos && percent > 0 &&
        piece.find_first_not_of("0123456789.") == percent)
      lines.push_back(piece);
    piece.clear();
  };
  for (char c : output) {
    if (c == '\r' || c == '\n') {
      take();
    } else {
      piece += c;
    }
  }
  take();
  return lines;
}

TEST(ProgressOnATerminal, NeverWiderThanTheTerminalAndEndsAt100Percent) {
  TempDir dir;
  int status = -1;
  // Five streams: their lock states alone make the full line wider than 80 columns.
  const std::string made =
      RunCli("synth " + dir.File("five.c10") + " --duration 6 --streams 5", status);
  ASSERT_EQ(status, 0) << made;
  struct Case {
    unsigned short columns;
    const char* columns_variable;
    std::size_t width;  // what the lines must stay below
  };
  const Case cases[] = {
      {80, "", 80},      // the terminal's own size
      {0, "60", 60},     // a terminal that does not say: COLUMNS
      {0, "", 80},       // neither: 80
      {100, "40", 100},  // the terminal's size wins over a stale COLUMNS
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, COLUMNS=" + c.columns_variable);
    std::filesystem::remove_all(dir.path() / "out");
    std::filesystem::create_directories(dir.path() / "out");
    const TerminalRun run =
        RunOnTerminal({"convert", dir.File("five.c10"), "--project", dir.File("out/five.prj")},
                      dir.path().string(), c.columns, c.columns_variable);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = ProgressLines(run.output);
    ASSERT_FALSE(lines.empty()) << run.output;
    for (const std::string& line : lines) {
      EXPECT_LT(line.size(), c.width) << line;
    }
    EXPECT_EQ(lines.back().rfind("100.00%", 0), 0u) << lines.back();
  }
}

}  // namespace
}  // namespace tessel::test
