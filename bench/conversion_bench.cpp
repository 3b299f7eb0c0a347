// End-to-end conversion speed against the cost of reading and copying the same file.
//
// For each size it generates (once, kept in the data directory) a recording of four
// 10 Mbit/s PCM streams mostly in lock with about one noise burst a second per stream,
// then measures in one run, with the file in the page cache:
//   read     reading the whole file in 4 MiB blocks
//   copy     copying it within the same directory
//   convert  `tessel-cli convert` writing every output (setup files and archives)
//   nolock   the same with every stream's pattern set to one the data never holds,
//            so each stream searches every bit and never locks (nolock/cv compares
//            their CPU time)
// and prints MB/s of recording, Gbit/s of PCM synchronised, the ratios convert/copy,
// convert/read and nolock/convert, and the converter's peak memory.
//
//   conversion_bench [--sizes MB,MB,...] [--dir DIR] [--runs N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ch10/synthetic.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kStreams = 4;
constexpr std::int64_t kBitRate = 10'000'000;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The recording of about `megabytes` MB, generated when it is not there yet.
std::string Recording(const fs::path& dir, int megabytes, double& pcm_bits) {
  tessel::SynthOptions options;
  // 4 x 10 Mbit/s of PCM is 5 MB/s; packet headers and time add well under 1 %.
  options.duration_seconds = megabytes / (kStreams * kBitRate / 8.0 / 1e6);
  options.pcm.clear();
  for (int i = 0; i < kStreams; ++i) {
    tessel::SynthPcmStream s;
    s.bit_rate = kBitRate;
    s.words_per_frame = 256;
    s.subframes = 4;
    s.noise_bursts_per_second = 1.0;
    options.pcm.push_back(s);
  }
  options.max_payload_bytes = 262'144;
  pcm_bits = options.duration_seconds * kBitRate * kStreams;
  const fs::path path = dir / ("bench-" + std::to_string(megabytes) + "MB.c10");
  if (!fs::exists(path)) {
    std::printf("generating %s ...\n", path.c_str());
    std::fflush(stdout);
    const tessel::SynthResult result = tessel::WriteSyntheticRecording(options, path.string());
    if (!result.ok) {
      std::fprintf(stderr, "cannot generate %s: %s\n", path.c_str(), result.error.c_str());
      std::exit(1);
    }
  }
  return path.string();
}

double ReadWhole(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0.0;
  std::vector<char> block(std::size_t{4} << 20);
  while (read(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
  return Seconds(std::chrono::steady_clock::now() - start);
}

double CopyWithin(const std::string& path) {
  const std::string copy = path + ".copy";
  const auto start = std::chrono::steady_clock::now();
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  fs::remove(copy);
  return seconds;
}

struct Run {
  double seconds = 0.0;
  double cpu_seconds = 0.0;  // user + system time of the converter
  double peak_mib = 0.0;
  int status = -1;
};

// Runs tessel-cli with the arguments in `dir`, its output thrown away; wall time and
// the child's peak resident memory.
Run Convert(const fs::path& dir, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), TESSEL_CLI_PATH);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  Run run;
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = Seconds(std::chrono::steady_clock::now() - start);
  posix_spawn_file_actions_destroy(&actions);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const auto tv = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  run.cpu_seconds = tv(usage.ru_utime) + tv(usage.ru_stime);
  return run;
}

Run Best(const std::vector<Run>& runs) {
  return *std::min_element(runs.begin(), runs.end(),
                           [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {500};
  fs::path dir = "build/bench-data";
  int runs = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--sizes") {
      sizes.clear();
      for (std::size_t at = 0; at <= value.size();) {
        const std::size_t comma = std::min(value.find(',', at), value.size());
        sizes.push_back(std::atoi(value.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
    } else if (option == "--dir") {
      dir = value;
    } else if (option == "--runs") {
      runs = std::max(1, std::atoi(value.c_str()));
    }
  }
  fs::create_directories(dir / "out");
  dir = fs::absolute(dir);

  std::printf("%8s %8s %8s %9s %8s %9s %9s %9s %9s %9s %8s %8s\n", "size MB", "read s",
              "copy s", "convert s", "cpu s", "MB/s", "Gbit/s", "conv/copy", "conv/read",
              "nolock/cv", "peak MiB", "status");
  for (int megabytes : sizes) {
    double pcm_bits = 0.0;
    const std::string recording = Recording(dir, megabytes, pcm_bits);
    const double file_mb = static_cast<double>(fs::file_size(recording)) / 1e6;
    ReadWhole(recording);  // into the page cache
    std::vector<double> reads;
    std::vector<double> copies;
    std::vector<Run> converts;
    std::vector<Run> nolocks;
    for (int r = 0; r < runs; ++r) {
      reads.push_back(ReadWhole(recording));
      copies.push_back(CopyWithin(recording));
      converts.push_back(Convert(dir, {"convert", recording, "--project", "out/bench.prj"}));
      std::vector<std::string> nolock = {"convert", recording, "--project", "out/nolock.prj"};
      for (int s = 1; s <= kStreams; ++s) {
        nolock.push_back("--set");
        nolock.push_back(std::to_string(s) + ":fsp=A5C3961E");
      }
      nolocks.push_back(Convert(dir, nolock));
    }
    const double read = *std::min_element(reads.begin(), reads.end());
    const double copy = *std::min_element(copies.begin(), copies.end());
    const Run convert = Best(converts);
    const Run nolock = Best(nolocks);
    std::printf("%8.0f %8.3f %8.3f %9.3f %8.3f %9.0f %9.2f %9.2f %9.2f %9.2f %8.1f %5d/%d\n",
                file_mb, read, copy, convert.seconds, convert.cpu_seconds, file_mb / convert.seconds,
                pcm_bits / convert.seconds / 1e9, convert.seconds / copy, convert.seconds / read,
                nolock.cpu_seconds / convert.cpu_seconds, std::max(convert.peak_mib, nolock.peak_mib),
                convert.status, nolock.status);
    std::fflush(stdout);
  }
  return 0;
}
