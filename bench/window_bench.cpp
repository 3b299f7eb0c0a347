// Converting a 10-second window of a long recording with index packets, against reading
// the whole file: the window's wall time, the bytes it read and the share of the file,
// and the ratio of its time to the time to read the file once.
//
//   window_bench [--size MB] [--dir DIR]
//
// The recording (one 10 Mbit/s PCM stream, index nodes every second) is generated once
// and kept in the data directory; the window lies in its middle.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "ch10/synthetic.h"

namespace {

using tessel::bench::ReadWhole;
using tessel::bench::Seconds;

namespace fs = std::filesystem;

constexpr std::int64_t kBitRate = 10'000'000;

}  // namespace

int main(int argc, char** argv) {
  int megabytes = 4000;
  fs::path dir = "build/bench-data";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--size") megabytes = std::atoi(argv[i + 1]);
    if (option == "--dir") dir = argv[i + 1];
  }
  fs::create_directories(dir);
  tessel::SynthOptions options;
  options.duration_seconds = megabytes / (kBitRate / 8.0 / 1e6);
  options.pcm[0].bit_rate = kBitRate;
  options.max_payload_bytes = 262'144;
  options.index = true;
  const fs::path path = dir / ("window-" + std::to_string(megabytes) + "MB.c10");
  if (!tessel::bench::GenerateOnce(options, path)) return 1;
  const double read_seconds = ReadWhole(path.string());
  const fs::path out = dir / "window-out";
  fs::remove_all(out);
  fs::create_directories(out);
  const double middle = options.duration_seconds / 2;
  const std::string command = std::string(TESSEL_CLI_PATH) + " convert '" + path.string() +
                              "' --project '" + (out / "w.prj").string() + "' --from +" +
                              std::to_string(middle) + " --to +" + std::to_string(middle + 10) +
                              " --json 2>/dev/null";
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return 1;
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
  pipe.reset();
  const double window_seconds = Seconds(std::chrono::steady_clock::now() - start);
  const nlohmann::json json = nlohmann::json::parse(output, nullptr, false);
  if (json.is_discarded() || !json["run"].is_object()) {
    std::fprintf(stderr, "convert gave no summary:\n%s\n", output.c_str());
    return 1;
  }
  const auto size = static_cast<double>(fs::file_size(path));
  const auto bytes_read = json["run"]["bytes_read"].get<double>();
  std::printf("window of 10 s in %d MB (%s): %.3f s, %.0f bytes read (%.3f %% of the file), "
              "read whole file %.3f s, window/read %.4f\n",
              megabytes, json["run"]["window"]["start_method"].get<std::string>().c_str(),
              window_seconds, bytes_read, bytes_read / size * 100.0, read_seconds,
              read_seconds > 0 ? window_seconds / read_seconds : 0.0);
  fs::remove_all(out);
  return 0;
}
