// Where to start reading a recording so that everything from a relative time counter
// value on is seen, without walking it: the recording's index when it has one that
// holds (index_seek.h), else a bisection on the packet headers.
//
// The bisection looks at a byte in the middle of the range still open, searches
// forward for the next packet header (sync pattern 0xEB25 whose header checksum and
// lengths hold and whose packet lies in the recording) and compares its counter with
// the target; the range halves each step, so it ends after at most 64 steps however
// the file is damaged, and each step reads only up to the end of the open range. It
// ends at a header whose counter is before the target (or the beginning), so packets
// of every channel from the target on lie after it as long as the recorder wrote them
// in time order within the margin the caller leaves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ch10/packet.h"
#include "ch10/recording_files.h"
#include "support/notes.h"

namespace tessel {

// The 48-bit relative time counter of a header, in 10 MHz ticks.
std::uint64_t RtcTicks(const ch10pktheaderstruct& header);
// A counter value `rtc` on a line around `base`: within half the counter's range of it.
std::int64_t UnwrapRtc(std::uint64_t rtc, std::uint64_t base);

struct HeaderAt {
  std::int64_t offset = 0;
  ch10pktheaderstruct header{};
};

// The first good packet header at or after byte `from` that starts before byte
// `before` (nothing when there is none).
std::optional<HeaderAt> FindHeaderFrom(RecordingFiles& files, std::int64_t from,
                                       std::int64_t before);

// The header of the latest data packet (by its relative time counter; setup records and
// index packets are passed over) whose header starts in the final `tail` bytes of the
// recording, found from the start of that tail on, hopping by packet lengths.
std::optional<HeaderAt> FindLastHeader(RecordingFiles& files, std::int64_t tail);

// The header of the first data packet (setup records and index packets passed over),
// found from the beginning, hopping by packet lengths and searching past damage, among
// the packets that start in the first `within` bytes.
std::optional<HeaderAt> FindFirstDataHeader(RecordingFiles& files, std::int64_t within);

// Where the bisection ends for counter `target` (unwrapped around the first header's
// counter): a header offset, or 0.
std::int64_t BisectForTime(RecordingFiles& files, std::uint64_t target);

enum class SeekMethod { Start, Index, Bisection };

struct TimeSeekResult {
  std::int64_t offset = 0;
  SeekMethod method = SeekMethod::Start;
  std::int64_t bytes_read = 0;  // bytes read to find the offset
  Notes notes;                  // why the index was not used, when it was not
};

// Where to start reading `files` for everything from counter `target` on: the index of
// a single file when it is there and holds, else the bisection.
TimeSeekResult SeekTime(RecordingFiles& files, std::uint64_t target);

}  // namespace tessel
