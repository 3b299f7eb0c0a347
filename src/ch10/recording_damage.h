// What the file reader found damaged in a recording, as plain facts for the run's
// summary, `tessel-cli info` and the data-quality record.
//
// Skipped ranges are bytes where no valid packet header stood and the reader searched
// forward for the next one; they are given by file offset and length with the reason of
// the first header that failed. A truncated last packet is the recording's normal end
// and is kept apart. Checksum failures and sequence-number gaps are counted; the
// packets concerned were still handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

// Reasons of a skipped range. Arrays, so that each has one address in the program and
// a reason can be told by its pointer.
inline constexpr char kSkipBadSync[] = "bad sync";
inline constexpr char kSkipBadHeaderChecksum[] = "bad header checksum";
inline constexpr char kSkipImpossibleLengths[] = "impossible lengths";
inline constexpr char kSkipPacketTooLarge[] = "packet larger than the reader takes";

// Ranges listed one by one; every range beyond them is still counted.
inline constexpr std::size_t kMaxListedSkippedRanges = 1000;

struct SkippedBytes {
  std::int64_t offset = 0;  // first byte skipped
  std::int64_t bytes = 0;
  std::string reason;
  bool operator==(const SkippedBytes&) const = default;
};

// Packets of one channel missing by their 8-bit sequence numbers.
struct ChannelSequenceGaps {
  std::int32_t channel = 0;
  std::uint64_t gaps = 0;             // places where the number did not follow on
  std::uint64_t packets_missing = 0;  // numbers passed over there
  bool operator==(const ChannelSequenceGaps&) const = default;
};

struct RecordingDamage {
  std::vector<SkippedBytes> skipped;  // the first kMaxListedSkippedRanges ranges, in order
  std::uint64_t skipped_places = 0;   // every range
  std::int64_t bytes_skipped = 0;     // every range's bytes
  // The bytes of a last packet the file holds only in part (or of a cut header): the
  // recording's end, not a skipped range; 0 when the last packet ends with the file.
  std::int64_t truncated_offset = 0;
  std::int64_t truncated_bytes = 0;
  std::uint64_t bad_header_checksums = 0;  // headers with a good sync and a wrong checksum
  std::uint64_t bad_data_checksums = 0;    // loaded packets whose data checksum failed
  std::vector<ChannelSequenceGaps> sequence_gaps;  // channels with a gap, by channel
  bool operator==(const RecordingDamage&) const = default;
};

}  // namespace tessel
