#include "common/test_files.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tessel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() /
                         ("tessel-test-" + std::to_string(::getpid()) + "-" +
                          std::to_string(counter++) + "-" + std::to_string(random() % 100000));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = fs::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code error;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

std::string TempDir::File(const std::string& name) const { return (path_ / name).string(); }

ScopedCurrentDirectory::ScopedCurrentDirectory(const fs::path& dir)
    : previous_(fs::current_path()) {
  fs::current_path(dir);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  std::error_code error;
  fs::current_path(previous_, error);
}

std::string RecordingPath(const std::string& name) {
  return (fs::path(TESSEL_RECORDINGS_DIR) / name).string();
}

bool RecordingsAvailable() {
  std::error_code error;
  return fs::exists(fs::path(TESSEL_RECORDINGS_DIR) / "sample.c10", error);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string CliPath() { return TESSEL_CLI_PATH; }

namespace {

// Runs a shell command line; its standard output and error together.
std::string RunCommand(const std::string& command_line, int& status) {
  const std::string command = command_line + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  std::array<char, 4096> chunk{};
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
  int raw = pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

}  // namespace

std::string RunCli(const std::string& arguments, int& status) {
  return RunCommand(CliPath() + " " + arguments, status);
}

std::string RunCliBoundByPermissions(const std::string& arguments, int& status) {
  const std::string without_capabilities =
      ::geteuid() == 0 ? "setpriv --inh-caps=-all --ambient-caps=-all --bounding-set=-all -- " : "";
  return RunCommand(without_capabilities + CliPath() + " " + arguments, status);
}

namespace {

// Per-process counter for the names of the output files of CliProcess.
std::atomic<int> g_process_files{0};

void ApplyLimits(const CliLimits& limits) {
  if (limits.cpu_seconds >= 0) {
    const rlimit cpu{static_cast<rlim_t>(limits.cpu_seconds),
                     static_cast<rlim_t>(limits.cpu_seconds)};
    ::setrlimit(RLIMIT_CPU, &cpu);
  }
  if (limits.file_bytes >= 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{static_cast<rlim_t>(limits.file_bytes),
                       static_cast<rlim_t>(limits.file_bytes)};
    ::setrlimit(RLIMIT_FSIZE, &bound);
  }
}

}  // namespace

CliRun RunCliLimited(const std::vector<std::string>& args, const std::filesystem::path& directory,
                     const CliLimits& limits) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ApplyLimits(limits);
    std::string program = CliPath();
    std::vector<std::string> copies = args;
    std::vector<char*> argv{program.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  CliRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int raw = 0;
  rusage usage{};
  ::wait4(child, &raw, 0, &usage);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  run.max_rss_kb = usage.ru_maxrss;
  return run;
}

CliProcess::CliProcess(const std::vector<std::string>& args,
                       const std::filesystem::path& directory, const CliLimits& limits) {
  const std::string stem = (std::filesystem::temp_directory_path() /
                            ("tessel-cli-" + std::to_string(::getpid()) + "-" +
                             std::to_string(g_process_files++)))
                               .string();
  out_path_ = stem + ".out";
  err_path_ = stem + ".err";
  const int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::string program = CliPath();
  std::vector<std::string> copies = args;
  std::vector<char*> argv{program.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ApplyLimits(limits);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (out >= 0) ::close(out);
  if (err >= 0) ::close(err);
}

CliProcess::~CliProcess() {
  if (!waited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  ::unlink(out_path_.c_str());
  ::unlink(err_path_.c_str());
}

void CliProcess::Signal(int number) const {
  if (pid_ > 0 && !waited_) ::kill(pid_, number);
}

CliRun CliProcess::Wait() {
  if (waited_ || pid_ <= 0) return run_;
  int raw = 0;
  rusage usage{};
  while (::wait4(pid_, &raw, 0, &usage) < 0 && errno == EINTR) {
  }
  waited_ = true;
  run_.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run_.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  run_.max_rss_kb = usage.ru_maxrss;
  run_.output = ReadTextFile(out_path_);
  return run_;
}

std::string CliProcess::Errors() const {
  return ReadTextFile(err_path_);
}

}  // namespace tessel::test
