// Wall-clock helpers the end-to-end benchmarks share.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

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

}  // namespace tessel::bench
