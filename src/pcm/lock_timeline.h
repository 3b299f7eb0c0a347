// The lock timeline of one stream: when its minor frames were in lock, when the
// synchroniser had data but no lock, and when there was no data at all.
//
//   LockTimeline timeline(setup);       // frame period, SFID counter, interval limit
//   timeline.AddPacket(from, to);       // per packet of the stream, in file order
//   timeline.AddLockedFrame(stamp, id); // per locked minor frame, in file order
//   LockTimelineResult r = timeline.Result(recording_from, recording_to);
//
// A dropout is where two consecutive locked frames lie further apart than one frame
// period plus the tolerance, or where the subframe-ID sequence skips. The stretch of a
// dropout is "lost" where the stream's packets cover it and "no data" where they leave
// a gap longer than a frame period plus the tolerance. Frames missing are counted from
// the time gaps (the SFID sequence where time shows none), before the first and after
// the last locked frame too, as long as the stream's packets are there.
//
// Memory stays bounded whatever the recording's length: the intervals are merged to at
// most `max_intervals` as they come (short neighbours become one "mixed" interval),
// while the counts (locked, missing, dropouts, SFID errors, the longest dropout) are
// kept exact beside them. Stamps that go back in time are counted where the timeline
// stands; the timeline itself only moves forward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessel {

enum class TimelineState { Lock, Lost, NoData, Mixed };

// "lock", "lost", "no_data", "mixed".
std::string_view TimelineStateName(TimelineState state);
// The state of a name; nothing for an unknown name.
std::optional<TimelineState> TimelineStateFromName(std::string_view name);

// One stretch of the timeline, in seconds of the time of year.
struct TimelineInterval {
  TimelineState state = TimelineState::Lock;
  double from = 0.0;
  double to = 0.0;
  std::uint64_t locked = 0;  // locked frames in the stretch
  std::uint64_t lost = 0;    // frames missing in the stretch (lost or without data)

  double seconds() const { return to - from; }
  bool operator==(const TimelineInterval&) const = default;
};

// Where lock dropped: from the end of the last locked frame to the next locked frame.
struct Dropout {
  double from = 0.0;
  double to = 0.0;
  std::uint64_t missing = 0;  // frames missing in it

  double seconds() const { return to - from; }
  bool operator==(const Dropout&) const = default;
};

// Value for a locked frame without a subframe ID.
inline constexpr int kNoSubframeId = -1;

struct LockTimelineSetup {
  double frame_period = 0.0;  // seconds per minor frame; 0: no dropout is seen from time
  double tolerance = 0.5;     // part of a period a gap may exceed the period by
  // The subframe-ID counter: values first..last counting up (or down); none when
  // subframes is below 2.
  int subframes = 0;
  int sfid_first = 0;
  bool sfid_down = false;
  std::size_t max_intervals = 200;  // at least 8
};

struct LockTimelineResult {
  std::vector<TimelineInterval> intervals;  // in time order, at most max_intervals + 2
  bool merged = false;                      // short intervals were merged into others
  std::uint64_t locked = 0;                 // locked frames
  std::uint64_t missing = 0;                // frames missing, every cause
  std::uint64_t missing_no_data = 0;        // of those, in stretches without data
  std::uint64_t dropouts = 0;
  std::uint64_t sfid_errors = 0;  // subframe IDs out of sequence or out of range
  std::uint64_t stamps_back = 0;  // locked frames stamped before the timeline's position
  std::optional<Dropout> longest_dropout;
  // Locked frames out of the frames the stream's data held (missing without data
  // left out), in percent; 0 when there were none.
  double percent_in_lock = 0.0;
};

class LockTimeline {
 public:
  explicit LockTimeline(const LockTimelineSetup& setup);

  // The time range a packet of the stream covers. Ranges that are not finite are
  // ignored; a range given backwards is taken forwards.
  void AddPacket(double from, double to);
  // A locked minor frame stamped `stamp`, with its subframe ID (kNoSubframeId when the
  // stream has no counter). Stamps that are not finite are ignored.
  void AddLockedFrame(double stamp, int subframe_id = kNoSubframeId) {
    // Nearly every frame is the next one of an open run, in time and in the counter's
    // sequence: it only extends the run (as the full path would, once per frame).
    if (run_ && stamp >= run_->last && stamp - run_->last <= dropout_gap_) {
      const bool counted = setup_.subframes > 0 && subframe_id != kNoSubframeId;
      if (!counted || (last_sfid_ != kNoSubframeId &&
                       subframe_id == (last_sfid_ == sfid_wrap_ ? setup_.sfid_first
                                                                : last_sfid_ + sfid_step_))) {
        last_sfid_ = counted ? subframe_id : kNoSubframeId;
        run_->last = stamp;
        ++run_->count;
        ++locked_;
        return;
      }
    }
    AddLockedFrameSlow(stamp, subframe_id);
  }

  // The timeline so far, the open stretches closed. With a recording range the
  // stretches of it before the stream's first data and after its last are "no data"
  // (their frames are not counted as missing).
  LockTimelineResult Result(std::optional<double> recording_from = {},
                            std::optional<double> recording_to = {}) const;

  // Intervals held now (the memory bound: never more than max_intervals + 1).
  std::size_t intervals_held() const { return intervals_.size(); }

 private:
  struct Run {
    double from = 0.0;
    double last = 0.0;
    std::uint64_t count = 0;
  };

  // Frames a stretch of `seconds` holds (none for a stretch within the tolerance).
  std::uint64_t FramesIn(double seconds) const;
  // The gap between two consecutive locked frames that counts as a dropout.
  double DropoutGap() const;
  // Subframe-ID steps from `from` to `to` (0 .. subframes - 1), or -1 when either
  // value lies outside the counter's range.
  int SfidStep(int from, int to) const;
  // AddLockedFrame for every frame that does not simply extend the open run.
  void AddLockedFrameSlow(double stamp, int subframe_id);
  // Closes the open lock run at the end of its last frame.
  void CloseRun();
  // The stretch from the timeline's position to `to`, which is not in lock.
  void EmitNotLocked(TimelineState state, double to, std::uint64_t missing);
  void Emit(const TimelineInterval& interval);
  // Merges intervals until at most half the limit remain.
  void Compact();

  LockTimelineSetup setup_;
  std::vector<TimelineInterval> intervals_;
  double dropout_gap_ = 0.0;  // DropoutGap()
  int sfid_step_ = 1;         // the counter's step: +1 up, -1 down
  int sfid_wrap_ = 0;         // its value before it starts again at sfid_first
  double merge_below_ = 0.0;  // intervals shorter than this are merged
  bool merged_ = false;

  bool have_position_ = false;
  double position_ = 0.0;  // the timeline is decided up to here
  std::optional<Run> run_;
  bool have_data_ = false;
  double data_to_ = 0.0;  // end of the current stretch of packets
  double first_data_ = 0.0;

  std::optional<double> last_locked_;  // stamp of the last locked frame (run closed)
  std::uint64_t assigned_since_lock_ = 0;  // missing frames placed since it
  int last_sfid_ = kNoSubframeId;

  std::uint64_t locked_ = 0;
  std::uint64_t missing_ = 0;
  std::uint64_t missing_no_data_ = 0;
  std::uint64_t dropouts_ = 0;
  std::uint64_t sfid_errors_ = 0;
  std::uint64_t stamps_back_ = 0;
  std::optional<Dropout> longest_;
};

}  // namespace tessel
