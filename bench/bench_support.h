// What the end-to-end benchmarks share: wall-clock helpers and their generated recordings.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ch10/synthetic.h"

namespace tessel::bench {

inline double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Reads the whole file in 4 MiB blocks (also to bring it into the page cache); the time
// it took, 0 when it cannot be opened.
inline double ReadWhole(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0.0;
  std::vector<char> block(std::size_t{4} << 20);
  while (::read(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
  return Seconds(std::chrono::steady_clock::now() - start);
}

// Generates the recording `options` describe at `path` unless a file stands there
// already (benchmarks keep their data between runs); false, said on stderr, when it
// cannot be written.
inline bool GenerateOnce(const SynthOptions& options, const std::filesystem::path& path) {
  if (std::filesystem::exists(path)) return true;
  std::printf("generating %s ...\n", path.c_str());
  std::fflush(stdout);
  const SynthResult result = WriteSyntheticRecording(options, path.string());
  if (!result.ok) {
    std::fprintf(stderr, "cannot generate %s: %s\n", path.c_str(), result.error.c_str());
    return false;
  }
  return true;
}

}  // namespace tessel::bench
