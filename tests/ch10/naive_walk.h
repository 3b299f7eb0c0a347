// A naive walk over a recording's raw bytes: packets per data type code found by
// stepping over packet lengths, and the count a statistics row should show. A few lines
// that share no code with the file reader, for the tests that check its counts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tessel::test {

inline std::uint32_t LeU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8U) | bytes[at + i];
  return value;
}

// Packets per data type code, found by stepping over packet lengths.
struct NaiveWalk {
  std::map<int, std::int64_t> per_type;
  std::int64_t packets = 0;
  std::int64_t end_offset = 0;  // where the first packet that is not there whole starts
};

inline NaiveWalk WalkPacketLengths(const std::vector<std::uint8_t>& bytes) {
  NaiveWalk walk;
  std::size_t pos = 0;
  while (bytes.size() - pos >= 24) {
    const std::uint32_t length = LeU32(bytes, pos + 4);
    const int type = bytes[pos + 15];
    // Setup, PCM, time and video bodies are loaded: at most 1 MiB of them.
    const bool loaded = type == 0x01 || type == 0x09 || type == 0x11 || type == 0x40;
    if (length < 24 || length > bytes.size() - pos) break;
    if (loaded && length - 24 > (1U << 20)) break;
    ++walk.per_type[type];
    ++walk.packets;
    pos += length;
  }
  walk.end_offset = static_cast<std::int64_t>(pos);
  return walk;
}

// The count a statistics row should show, from its label: "0xNN ..." counts code NN,
// "0xxx ..." every code no other label names.
inline std::int64_t ExpectedRowCount(const NaiveWalk& walk, const std::vector<std::string>& labels,
                                     const std::string& label) {
  auto code_of = [](const std::string& l) { return std::stoi(l.substr(2, 2), nullptr, 16); };
  if (label.rfind("0xxx", 0) != 0) {
    const auto it = walk.per_type.find(code_of(label));
    return it == walk.per_type.end() ? 0 : it->second;
  }
  std::int64_t count = 0;
  for (const auto& [type, n] : walk.per_type) {
    bool named = false;
    for (const std::string& other : labels) {
      if (other.rfind("0xxx", 0) != 0 && code_of(other) == type) named = true;
    }
    if (!named) count += n;
  }
  return count;
}

}  // namespace tessel::test
