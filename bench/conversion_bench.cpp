// End-to-end conversion speed against the cost of reading and copying the same file.
//
// For each row (streams x bit rate) and size it generates (once, kept in the data
// directory) a recording of PCM streams mostly in lock with about one noise burst a
// second per stream, then measures in one run, with the file in the page cache:
//   read     reading the whole file in 4 MiB blocks
//   copy     copying it within the same directory
//   convert  `tessel-cli convert` writing every output (setup files and archives), with
//            a thread per core
//   1 thr    the same on one thread (--threads 1)
//   nolock   the same as convert with every stream's pattern set to one the data never
//            holds, so each stream searches every bit and never locks (nolock/cv compares
//            their CPU time)
// and prints MB/s of recording, Gbit/s of PCM synchronised, the ratios convert/copy,
// convert/read and nolock/convert, and the converter's peak memory. Times are the
// medians of the runs, each run measuring read, copy and the conversions side by side.
//
//   conversion_bench [--sizes MB,MB,...] [--rows 4x10,1x20,8x5] [--dir DIR] [--runs N]
// A row SxR is S streams of R Mbit/s each.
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

#include "bench_support.h"
#include "ch10/synthetic.h"

extern char** environ;

namespace {

using tessel::bench::ReadWhole;
using tessel::bench::Seconds;

namespace fs = std::filesystem;

struct Row {
  int streams = 4;
  std::int64_t bit_rate = 10'000'000;
};

// The recording of about `megabytes` MB, generated when it is not there yet.
std::string Recording(const fs::path& dir, const Row& row, int megabytes, double& pcm_bits) {
  tessel::SynthOptions options;
  // 4 x 10 Mbit/s of PCM is 5 MB/s; packet headers and time add well under 1 %.
  const double bit_rate = static_cast<double>(row.bit_rate);
  options.duration_seconds = megabytes / (row.streams * bit_rate / 8.0 / 1e6);
  options.pcm.clear();
  for (int i = 0; i < row.streams; ++i) {
    tessel::SynthPcmStream s;
    s.bit_rate = row.bit_rate;
    s.words_per_frame = 256;
    s.subframes = 4;
    s.noise_bursts_per_second = 1.0;
    options.pcm.push_back(s);
  }
  options.max_payload_bytes = 262'144;
  pcm_bits = options.duration_seconds * bit_rate * row.streams;
  const fs::path path = dir / ("bench-" + std::to_string(megabytes) + "MB-" +
                               std::to_string(row.streams) + "x" +
                               std::to_string(row.bit_rate / 1'000'000) + ".c10");
  if (!tessel::bench::GenerateOnce(options, path)) std::exit(1);
  return path.string();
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

Run Median(std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  Run run = runs[runs.size() / 2];
  for (const Run& r : runs) run.peak_mib = std::max(run.peak_mib, r.peak_mib);
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::vector<std::string> Split(const std::string& value) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= value.size();) {
    const std::size_t comma = std::min(value.find(',', at), value.size());
    parts.push_back(value.substr(at, comma - at));
    at = comma + 1;
  }
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {500};
  std::vector<Row> rows = {{4, 10'000'000}};
  fs::path dir = "build/bench-data";
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--sizes") {
      sizes.clear();
      for (const std::string& size : Split(value)) sizes.push_back(std::atoi(size.c_str()));
    } else if (option == "--rows") {
      rows.clear();
      for (const std::string& row : Split(value)) {
        const std::size_t x = row.find('x');
        if (x == std::string::npos) continue;
        rows.push_back({std::max(1, std::atoi(row.substr(0, x).c_str())),
                        std::int64_t{std::max(1, std::atoi(row.substr(x + 1).c_str()))} *
                            1'000'000});
      }
    } else if (option == "--dir") {
      dir = value;
    } else if (option == "--runs") {
      runs = std::max(1, std::atoi(value.c_str()));
    }
  }
  fs::create_directories(dir / "out");
  dir = fs::absolute(dir);

  std::printf("%6s %8s %8s %8s %9s %8s %8s %9s %9s %9s %9s %9s %8s %8s\n", "row", "size MB",
              "read s", "copy s", "convert s", "cpu s", "1 thr s", "MB/s", "Gbit/s", "conv/copy",
              "conv/read", "nolock/cv", "peak MiB", "status");
  for (const Row& row : rows) for (int megabytes : sizes) {
    double pcm_bits = 0.0;
    const std::string recording = Recording(dir, row, megabytes, pcm_bits);
    const double file_mb = static_cast<double>(fs::file_size(recording)) / 1e6;
    ReadWhole(recording);  // into the page cache
    std::vector<double> reads;
    std::vector<double> copies;
    std::vector<Run> converts;
    std::vector<Run> singles;
    std::vector<Run> nolocks;
    for (int r = 0; r < runs; ++r) {
      reads.push_back(ReadWhole(recording));
      copies.push_back(CopyWithin(recording));
      converts.push_back(Convert(dir, {"convert", recording, "--project", "out/bench.prj"}));
      singles.push_back(Convert(
          dir, {"convert", recording, "--project", "out/single.prj", "--threads", "1"}));
      std::vector<std::string> nolock = {"convert", recording, "--project", "out/nolock.prj"};
      for (int s = 1; s <= row.streams; ++s) {
        nolock.push_back("--set");
        nolock.push_back(std::to_string(s) + ":fsp=A5C3961E");
      }
      nolocks.push_back(Convert(dir, nolock));
    }
    const double read = Median(reads);
    const double copy = Median(copies);
    const Run convert = Median(converts);
    const Run single = Median(singles);
    const Run nolock = Median(nolocks);
    const std::string label =
        std::to_string(row.streams) + "x" + std::to_string(row.bit_rate / 1'000'000);
    std::printf("%6s %8.0f %8.3f %8.3f %9.3f %8.3f %8.3f %9.0f %9.2f %9.2f %9.2f %9.2f %8.1f %d/%d/%d\n",
                label.c_str(), file_mb, read, copy, convert.seconds, convert.cpu_seconds,
                single.seconds, file_mb / convert.seconds,
                pcm_bits / convert.seconds / 1e9, convert.seconds / copy, convert.seconds / read,
                nolock.cpu_seconds / convert.cpu_seconds,
                std::max({convert.peak_mib, single.peak_mib, nolock.peak_mib}),
                convert.status, single.status, nolock.status);
    std::fflush(stdout);
  }
  return 0;
}
