#include "pcm/lock_timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tessel {

namespace {

constexpr std::array<std::pair<TimelineState, std::string_view>, 4> kStateNames = {{
    {TimelineState::Lock, "lock"},
    {TimelineState::Lost, "lost"},
    {TimelineState::NoData, "no_data"},
    {TimelineState::Mixed, "mixed"},
}};

// Frame counts beyond this come only from absurd stamps; they are held here so that the
// conversion to an integer stays defined.
constexpr double kMaxFrames = 1e15;

std::uint64_t WholeFrames(double frames) {
  if (!(frames > 0.0)) return 0;
  return static_cast<std::uint64_t>(std::round(std::min(frames, kMaxFrames)));
}

// Adds `interval` to `out`, joined to the last one when both are of the same plain
// state and meet.
void Append(std::vector<TimelineInterval>& out, const TimelineInterval& interval) {
  if (!out.empty()) {
    TimelineInterval& last = out.back();
    if (last.state == interval.state && interval.state != TimelineState::Mixed &&
        interval.from <= last.to) {
      last.to = std::max(last.to, interval.to);
      last.locked += interval.locked;
      last.lost += interval.lost;
      return;
    }
  }
  out.push_back(interval);
}

// One pass of merging: intervals of `shortest` seconds or more stay as they are; runs
// of shorter ones between them are joined into intervals of about `shortest` seconds,
// "mixed" where they join different states.
std::vector<TimelineInterval> MergeShort(const std::vector<TimelineInterval>& intervals,
                                         double shortest) {
  std::vector<TimelineInterval> out;
  out.reserve(intervals.size());
  std::optional<TimelineInterval> group;
  auto flush = [&] {
    if (group) Append(out, *group);
    group.reset();
  };
  for (const TimelineInterval& interval : intervals) {
    if (interval.seconds() >= shortest) {
      flush();
      Append(out, interval);
      continue;
    }
    if (!group) {
      group = interval;
    } else {
      group->to = std::max(group->to, interval.to);
      group->locked += interval.locked;
      group->lost += interval.lost;
      if (group->state != interval.state) group->state = TimelineState::Mixed;
    }
    if (group->seconds() >= shortest) flush();
  }
  flush();
  return out;
}

}  // namespace

std::string_view TimelineStateName(TimelineState state) {
  for (const auto& [value, name] : kStateNames) {
    if (value == state) return name;
  }
  return "mixed";
}

std::optional<TimelineState> TimelineStateFromName(std::string_view name) {
  for (const auto& [value, text] : kStateNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

LockTimeline::LockTimeline(const LockTimelineSetup& setup) : setup_(setup) {
  if (!std::isfinite(setup_.frame_period) || !(setup_.frame_period > 0.0)) {
    setup_.frame_period = 0.0;
  }
  if (!std::isfinite(setup_.tolerance) || !(setup_.tolerance >= 0.0)) setup_.tolerance = 0.5;
  if (setup_.subframes < 2) setup_.subframes = 0;
  setup_.max_intervals = std::max<std::size_t>(setup_.max_intervals, 8);
  dropout_gap_ = DropoutGap();
  const int span = setup_.subframes > 0 ? setup_.subframes - 1 : 0;
  sfid_step_ = setup_.sfid_down ? -1 : 1;
  sfid_wrap_ = setup_.sfid_first + sfid_step_ * span;
}

std::uint64_t LockTimeline::FramesIn(double seconds) const {
  const double period = setup_.frame_period;
  if (period <= 0.0 || !(seconds > period * setup_.tolerance)) return 0;
  return WholeFrames(seconds / period);
}

double LockTimeline::DropoutGap() const {
  return setup_.frame_period * (1.0 + setup_.tolerance);
}

int LockTimeline::SfidStep(int from, int to) const {
  const int n = setup_.subframes;
  if (n == 0) return -1;
  const int a = setup_.sfid_down ? setup_.sfid_first - from : from - setup_.sfid_first;
  const int b = setup_.sfid_down ? setup_.sfid_first - to : to - setup_.sfid_first;
  if (a < 0 || a >= n || b < 0 || b >= n) return -1;
  return ((b - a) % n + n) % n;
}

void LockTimeline::Emit(const TimelineInterval& interval) {
  Append(intervals_, interval);
  if (intervals_.size() > setup_.max_intervals) Compact();
}

void LockTimeline::Compact() {
  merged_ = true;
  const double span = intervals_.back().to - intervals_.front().from;
  if (merge_below_ <= 0.0) {
    merge_below_ = std::max(span / static_cast<double>(setup_.max_intervals), 1e-9);
  }
  // Each pass at least halves what stays apart once `merge_below_` reaches the span, so
  // this ends after a few doublings.
  for (;;) {
    intervals_ = MergeShort(intervals_, merge_below_);
    if (intervals_.size() <= setup_.max_intervals / 2) break;
    merge_below_ *= 2.0;
  }
}

void LockTimeline::CloseRun() {
  const Run run = *run_;
  run_.reset();
  const double end = run.last + setup_.frame_period;
  Emit({TimelineState::Lock, run.from, end, run.count, 0});
  position_ = end;
  last_locked_ = run.last;
  assigned_since_lock_ = 0;
}

void LockTimeline::EmitNotLocked(TimelineState state, double to, std::uint64_t missing) {
  const double from = position_;
  to = std::max(to, from);
  if (to <= from && missing == 0) return;
  Emit({state, from, to, 0, missing});
  position_ = to;
  missing_ += missing;
  if (state == TimelineState::NoData) missing_no_data_ += missing;
  if (last_locked_) assigned_since_lock_ += missing;
}

void LockTimeline::AddPacket(double from, double to) {
  if (!std::isfinite(from) || !std::isfinite(to)) return;
  if (to < from) std::swap(from, to);
  if (!have_data_) {
    have_data_ = true;
    first_data_ = from;
    data_to_ = to;
    if (!have_position_) {
      have_position_ = true;
      position_ = from;
    }
    return;
  }
  if (setup_.frame_period > 0.0 && from > data_to_ + DropoutGap()) {
    // No packet covered [data_to_, from]: what came before it is decided.
    if (run_) CloseRun();
    if (data_to_ - position_ > setup_.frame_period * setup_.tolerance) {
      EmitNotLocked(TimelineState::Lost, data_to_, FramesIn(data_to_ - position_));
    }
    EmitNotLocked(TimelineState::NoData, from, FramesIn(from - position_));
    data_to_ = to;
    return;
  }
  data_to_ = std::max(data_to_, to);
}

void LockTimeline::AddLockedFrameSlow(double stamp, int subframe_id) {
  if (!std::isfinite(stamp)) return;
  ++locked_;
  const double period = setup_.frame_period;
  if (!have_position_) {
    have_position_ = true;
    position_ = stamp;
  }
  // The stamp the timeline uses: never before what it has already placed.
  const double floor = run_ ? run_->last : position_;
  double t = stamp;
  if (t < floor) {
    if (t < floor - period * setup_.tolerance) ++stamps_back_;
    t = floor;
  }
  // The previous locked frame and the frames that time says are missing since it.
  const std::optional<double> previous = run_ ? std::optional<double>(run_->last) : last_locked_;
  const double gap = previous ? t - *previous : 0.0;
  const bool time_dropout = previous && period > 0.0 && gap > DropoutGap();
  const std::uint64_t time_missing =
      time_dropout ? std::max<std::uint64_t>(WholeFrames(gap / period), 1) - 1 : 0;

  bool sfid_dropout = false;
  std::uint64_t sfid_missing = 0;
  if (setup_.subframes > 0 && subframe_id != kNoSubframeId) {
    const bool in_range = SfidStep(subframe_id, subframe_id) == 0;
    if (!in_range) {
      ++sfid_errors_;
    } else if (previous && last_sfid_ != kNoSubframeId) {
      const int step = SfidStep(last_sfid_, subframe_id);
      const auto n = static_cast<std::uint64_t>(setup_.subframes);
      const int expected = static_cast<int>((time_missing + 1) % n);
      if (step != expected) {
        ++sfid_errors_;
        if (!time_dropout && step > 1) {
          sfid_dropout = true;
          sfid_missing = static_cast<std::uint64_t>(step - 1);
        }
      }
    }
    last_sfid_ = in_range ? subframe_id : kNoSubframeId;
  } else {
    last_sfid_ = kNoSubframeId;
  }

  if (run_ && !time_dropout && !sfid_dropout) {
    run_->last = t;
    ++run_->count;
    return;
  }
  if (run_) CloseRun();
  // The stretch since the timeline's position is not in lock.
  const std::uint64_t dropout_missing = time_dropout ? time_missing : sfid_missing;
  std::uint64_t missing = 0;
  if (previous) {
    missing = dropout_missing > assigned_since_lock_ ? dropout_missing - assigned_since_lock_ : 0;
  } else {
    missing = FramesIn(t - position_);
  }
  if (previous || t - position_ > period * setup_.tolerance) {
    EmitNotLocked(TimelineState::Lost, t, missing);
  }
  if (previous && (time_dropout || sfid_dropout)) {
    const Dropout dropout{*previous + period, std::max(t, *previous + period),
                          std::max(dropout_missing, assigned_since_lock_)};
    ++dropouts_;
    if (!longest_ || dropout.seconds() > longest_->seconds()) longest_ = dropout;
  }
  last_locked_.reset();
  assigned_since_lock_ = 0;
  position_ = std::max(position_, t);
  run_ = Run{t, t, 1};
}

LockTimelineResult LockTimeline::Result(std::optional<double> recording_from,
                                        std::optional<double> recording_to) const {
  LockTimeline copy = *this;
  const double slack = setup_.frame_period * setup_.tolerance;
  if (copy.run_) copy.CloseRun();
  // Data after the last locked frame is a dropout only where a frame period tells
  // frames missing in it.
  if (setup_.frame_period > 0.0 && copy.have_data_ && copy.data_to_ - copy.position_ > slack) {
    copy.EmitNotLocked(TimelineState::Lost, copy.data_to_, copy.FramesIn(copy.data_to_ - copy.position_));
  }
  // The stretches added since the last merge get the same resolution as the rest.
  if (copy.merged_) copy.intervals_ = MergeShort(copy.intervals_, copy.merge_below_);
  LockTimelineResult result;
  result.intervals = std::move(copy.intervals_);
  std::vector<TimelineInterval>& intervals = result.intervals;
  if (recording_from && std::isfinite(*recording_from)) {
    const double first = intervals.empty() ? recording_to.value_or(*recording_from)
                                           : intervals.front().from;
    if (first - *recording_from > slack) {
      intervals.insert(intervals.begin(), {TimelineState::NoData, *recording_from, first, 0, 0});
    }
  }
  if (recording_to && std::isfinite(*recording_to) && !intervals.empty() &&
      *recording_to - intervals.back().to > slack) {
    intervals.push_back({TimelineState::NoData, intervals.back().to, *recording_to, 0, 0});
  }
  result.merged = copy.merged_;
  result.locked = copy.locked_;
  result.missing = copy.missing_;
  result.missing_no_data = copy.missing_no_data_;
  result.dropouts = copy.dropouts_;
  result.sfid_errors = copy.sfid_errors_;
  result.stamps_back = copy.stamps_back_;
  result.longest_dropout = copy.longest_;
  const double with_data =
      static_cast<double>(copy.locked_) + static_cast<double>(copy.missing_ - copy.missing_no_data_);
  result.percent_in_lock =
      with_data > 0.0 ? 100.0 * static_cast<double>(copy.locked_) / with_data : 0.0;
  return result;
}

}  // namespace tessel
