// Test helpers: private temporary directories, the sample recordings beside the
// checkout, whole-file reads, and a log session in a directory of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessel::test {

// A fresh directory under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // path() / name, as text.
  std::string File(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Makes `dir` the current directory and restores the previous one on destruction.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& dir);
  ~ScopedCurrentDirectory();
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// Path of a sample recording in the shared folder beside the checkout.
std::string RecordingPath(const std::string& name);
// True when the sample recordings are there (tests skip otherwise).
bool RecordingsAvailable();

std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
std::string ReadTextFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void WriteTextFile(const std::string& path, const std::string& text);

// Path of the built tessel-cli.
std::string CliPath();
// Runs tessel-cli with the arguments (shell syntax); stdout and stderr together.
// `status` is the exit status, or -1 when it did not exit normally.
std::string RunCli(const std::string& arguments, int& status);
// RunCli for tests of files the program may not write: permission bits must bind it.
// Run by the superuser, the program runs through setpriv with no capabilities left (still
// as the superuser, so it reaches the build tree and the recordings), and the permission
// bits of what the superuser owns then apply to it as to any owner.
std::string RunCliBoundByPermissions(const std::string& arguments, int& status);

// What RunCliLimited saw.
struct CliRun {
  int status = -1;      // exit status; -1 when ended by a signal
  int signal = 0;       // the signal that ended it
  long max_rss_kb = 0;  // peak resident memory
  std::string output;   // standard output only (standard error is dropped)
};

// Limits of a tessel-cli child process; negative: none.
struct CliLimits {
  int cpu_seconds = -1;          // RLIMIT_CPU: a hang ends with SIGXCPU/SIGKILL
  std::int64_t file_bytes = -1;  // RLIMIT_FSIZE with SIGXFSZ ignored: writes past it fail
                                 // with EFBIG, as on a full disk
};

// Runs tessel-cli with `args` (no shell) in `directory` under `limits`.
CliRun RunCliLimited(const std::vector<std::string>& args, const std::filesystem::path& directory,
                     const CliLimits& limits);

// A tessel-cli child process started without waiting: standard output and standard
// error go to files of their own (read after it ended), the directory and limits as
// for RunCliLimited. Waited for (and killed when still running) by the destructor.
class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& args, const std::filesystem::path& directory,
             const CliLimits& limits);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  int pid() const { return pid_; }
  void Signal(int number) const;
  // Waits for the end; status and signal as in CliRun, output = standard output.
  CliRun Wait();
  // Standard error so far.
  std::string Errors() const;

 private:
  int pid_ = -1;
  std::string out_path_;
  std::string err_path_;
  bool waited_ = false;
  CliRun run_;
};

}  // namespace tessel::test
