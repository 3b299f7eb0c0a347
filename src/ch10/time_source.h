// One time source per run: which time packets set the run's IRIG time.
//
// A recording may carry time packets of more than one channel (a second time card, a
// GPS receiver beside the IRIG input); their times differ, and taking turns between
// them makes the time stamps of the data jump back and forth. The run takes its time
// from one channel: the recorder's time channel as its setup names it, else the first
// channel whose time packet holds a valid time. Time packets of other channels are
// counted, not used. A time packet whose time is impossible (see IrigTimePacketProblem)
// is counted and skipped: limited into range it would stamp data with a time that was
// never recorded. Used time packets that go back in time or move the offset between
// IRIG time and the relative time counter are counted; they are still used.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ch10/packet.h"
#include "support/notes.h"

namespace tessel {

// A change of the offset between IRIG time and the relative time counter above this,
// in seconds, is a jump of the time source (the time packets' resolution is 10 ms).
inline constexpr double kTimeJumpSeconds = 0.1;
// Skipped time packets reported one by one; the counts hold them all.
inline constexpr std::uint64_t kMaxTimeNotes = 20;

struct TimeSourceCounts {
  std::optional<std::int32_t> channel;  // the channel the run takes its time from
  std::uint64_t used = 0;
  std::uint64_t other_channels = 0;  // time packets of other channels, not used
  std::uint64_t invalid = 0;         // impossible times, skipped
  std::uint64_t out_of_order = 0;    // used, but earlier than the time packet before
  std::uint64_t jumps = 0;           // used, but the offset moved by a jump
};

enum class TimePacketUse { Use, OtherChannel, Invalid };

// Why the time packet `packet` (header and body as the file reader holds it) gives no
// time a run can use, "" when it gives one: an impossible time (IrigTimeProblem), or
// an offset that would give the packet before it in the file (relative time counter
// `neighbour_rtc` in seconds, when there is one) a time outside 0..367 days.
std::string IrigTimePacketProblem(std::span<const std::uint8_t> packet,
                                  const ch10pktheaderstruct& header,
                                  std::optional<double> neighbour_rtc);

// The time of year a time packet (header and body) gives; use it only where
// IrigTimePacketProblem finds no problem.
double TimePacketTimeOfYear(std::span<const std::uint8_t> packet,
                            const ch10pktheaderstruct& header);

class TimeSource {
 public:
  // `preferred`: the recorder's time channel as its setup names it.
  explicit TimeSource(std::optional<std::int32_t> preferred = {}) : preferred_(preferred) {}

  // Fixes the channel (found by a look ahead before the walk).
  void SetChannel(std::int32_t channel) { counts_.channel = channel; }

  // Judges one time packet at file offset `offset`; counts it, and notes a skipped one
  // (the first kMaxTimeNotes) and the first packet of each other channel.
  TimePacketUse Judge(std::span<const std::uint8_t> packet, const ch10pktheaderstruct& header,
                      std::optional<double> neighbour_rtc, std::int64_t offset);

  const TimeSourceCounts& counts() const { return counts_; }
  [[nodiscard]] Notes TakeNotes() { return notes_.Take(); }

 private:
  void CountOrder(double irig_time, double offset);

  std::optional<std::int32_t> preferred_;
  TimeSourceCounts counts_;
  NoteList notes_;
  std::uint64_t other_noted_ = 0;  // other channels noted, as a bit per channel below 64
  std::optional<double> last_time_;
  std::optional<double> last_offset_;
};

}  // namespace tessel
