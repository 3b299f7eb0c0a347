#include "run/timeline_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "support/format.h"

namespace tessel {

namespace {

// Lower draws first.
int DrawOrder(TimelineState state) {
  switch (state) {
    case TimelineState::Lock:
      return 0;
    case TimelineState::NoData:
      return 1;
    case TimelineState::Mixed:
      return 2;
    case TimelineState::Lost:
      return 3;
  }
  return 0;
}

// Pixels from the track's left of time `t`, held on the track.
double Place(const TimeSpan& span, double width, double t) {
  const double length = span.to - span.from;
  if (!(length > 0.0) || !std::isfinite(t)) return 0.0;
  return std::clamp((t - span.from) / length * width, 0.0, width);
}

std::string Count(std::uint64_t value) {
  return std::to_string(value);
}

}  // namespace

std::uint32_t TimelineColour(TimelineState state) {
  switch (state) {
    case TimelineState::Lock:
      return kLockColour;
    case TimelineState::Lost:
      return kLostColour;
    case TimelineState::NoData:
      return kNoDataColour;
    case TimelineState::Mixed:
      return kMixedColour;
  }
  return kMixedColour;
}

std::string ColourText(std::uint32_t colour) {
  static constexpr std::array<char, 16> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                   '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string text = "#";
  for (int shift = 20; shift >= 0; shift -= 4) text += kDigits[(colour >> shift) & 0xFU];
  return text;
}

std::string TimelineStateLabel(TimelineState state) {
  switch (state) {
    case TimelineState::Lock:
      return "in lock";
    case TimelineState::Lost:
      return "lost";
    case TimelineState::NoData:
      return "no data";
    case TimelineState::Mixed:
      return "mixed";
  }
  return "mixed";
}

std::vector<std::pair<std::string, std::string>> StreamFigures(const StreamQuality& s) {
  std::string longest = "none";
  if (s.longest_dropout) {
    longest = FixedText(32, 6, s.longest_dropout->seconds()) + " s at " +
              TimeOfYearText(s.longest_dropout->from);
  }
  std::string missing = Count(s.missing);
  if (s.missing_no_data > 0) missing += " (" + Count(s.missing_no_data) + " without data)";
  return {
      {"Frames", Count(s.frames)},
      {"Locked", Count(s.locked)},
      {"Lost", Count(s.lost)},
      {"Missing", missing},
      {"Not written", Count(s.not_written)},
      {"In lock", FixedText(32, 2, s.percent_in_lock) + " %"},
      {"Longest dropout", longest},
      {"SFID errors", Count(s.sfid_errors)},
  };
}

TimelineDrawing DrawStreamTimeline(const QualityRecord& record, const StreamQuality& stream,
                                   const TimeSpan& span, double width) {
  TimelineDrawing d;
  d.width = std::max(width, 0.0);
  d.title = "Stream " + std::to_string(stream.stream) + " - channel " +
            std::to_string(stream.channel) + (stream.video ? " video" : " PCM");
  d.merged = stream.timeline_merged;
  for (const TimelineInterval& interval : stream.timeline) {
    TimelineRect rect;
    rect.x = Place(span, d.width, interval.from);
    rect.width = Place(span, d.width, interval.to) - rect.x;
    if (interval.state != TimelineState::Lock && rect.width < kMinimumStretchWidth) {
      rect.width = kMinimumStretchWidth;
      rect.x = std::clamp(rect.x, 0.0, std::max(d.width - kMinimumStretchWidth, 0.0));
    }
    rect.state = interval.state;
    rect.colour = TimelineColour(interval.state);
    rect.interval = interval;
    rect.tip = TimelineStateLabel(interval.state) + " " + TimeOfYearText(interval.from) + " to " +
               TimeOfYearText(interval.to) + ": " + Count(interval.locked) + " locked, " +
               Count(interval.lost) + " missing";
    d.rects.push_back(std::move(rect));
  }
  std::stable_sort(d.rects.begin(), d.rects.end(), [](const TimelineRect& a, const TimelineRect& b) {
    return DrawOrder(a.state) < DrawOrder(b.state);
  });
  for (const SkippedRange& skip : record.recording.skipped) {
    if (!skip.time_before && !skip.time_after) continue;
    const double from = skip.time_before.value_or(*skip.time_after);
    const double to = skip.time_after.value_or(from);
    TimelineMark mark;
    mark.x = Place(span, d.width, std::min(from, to));
    mark.width = std::max(Place(span, d.width, std::max(from, to)) - mark.x, kMinimumSkipWidth);
    mark.x = std::clamp(mark.x, 0.0, std::max(d.width - mark.width, 0.0));
    mark.ranges = 1;
    mark.bytes = skip.bytes;
    mark.tip = std::to_string(skip.bytes) + " bytes skipped at offset " +
               std::to_string(skip.offset) + ": " + skip.reason;
    d.marks.push_back(std::move(mark));
  }
  // However many ranges were skipped, the track holds at most one mark per pixel.
  std::stable_sort(d.marks.begin(), d.marks.end(),
                   [](const TimelineMark& a, const TimelineMark& b) { return a.x < b.x; });
  std::vector<TimelineMark> joined;
  for (TimelineMark& mark : d.marks) {
    if (!joined.empty() && mark.x <= joined.back().x + joined.back().width) {
      TimelineMark& last = joined.back();
      last.width = std::max(last.x + last.width, mark.x + mark.width) - last.x;
      last.ranges += mark.ranges;
      last.bytes += mark.bytes;
      last.tip = std::to_string(last.ranges) + " ranges skipped, " + std::to_string(last.bytes) +
                 " bytes";
    } else {
      joined.push_back(std::move(mark));
    }
  }
  d.marks = std::move(joined);
  d.figures = StreamFigures(stream);
  return d;
}

std::vector<AxisTick> TimelineAxis(const TimeSpan& span, double width, int count) {
  count = std::max(count, 2);
  std::vector<AxisTick> ticks;
  for (int i = 0; i < count; ++i) {
    const double part = static_cast<double>(i) / static_cast<double>(count - 1);
    ticks.push_back({part * width, TimeOfYearText(span.from + part * (span.to - span.from))});
  }
  return ticks;
}

}  // namespace tessel
