// What a stream's lock timeline looks like, without a toolkit: the rectangles of its
// stretches in pixels with their colours and texts, the marks of the file ranges the
// walk skipped, the axis ticks and the figures beside it. The HTML page draws it as
// SVG and the conversion dialog's timeline widget with Qt, so both show the same.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "run/quality_record.h"

namespace tessel {

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t kLockColour = 0x2E9E44;    // green
inline constexpr std::uint32_t kLostColour = 0xD62728;    // red
inline constexpr std::uint32_t kNoDataColour = 0x9E9E9E;  // grey; also the empty track
inline constexpr std::uint32_t kMixedColour = 0xE8A33D;   // amber: lock and dropouts merged
inline constexpr std::uint32_t kSkipColour = 0x202020;    // a skipped file range

std::uint32_t TimelineColour(TimelineState state);
// "#rrggbb".
std::string ColourText(std::uint32_t colour);
// The state as people read it: "in lock", "lost", "no data", "mixed".
std::string TimelineStateLabel(TimelineState state);

// One stretch of the timeline, placed on the track.
struct TimelineRect {
  double x = 0.0;  // pixels from the track's left
  double width = 0.0;
  TimelineState state = TimelineState::Lock;
  std::uint32_t colour = 0;
  TimelineInterval interval;
  std::string tip;  // "lost 100:01:00:30.000000 to 100:01:00:30.200000: 0 locked, 200 missing"
};

// A skipped file range at its IRIG times; ranges that meet on the track are one mark.
struct TimelineMark {
  double x = 0.0;
  double width = 0.0;
  std::size_t ranges = 0;
  std::int64_t bytes = 0;
  std::string tip;  // "4096 bytes skipped at offset 12345600: <reason>", or "3 ranges, ..."
};

struct AxisTick {
  double x = 0.0;
  std::string text;  // time of year
};

struct TimelineDrawing {
  std::string title;  // "Stream 1 - channel 2 PCM"
  double width = 0.0;
  // In drawing order: lock first, then no data, mixed and lost, so that a dropout
  // narrower than a pixel still shows over its neighbours.
  std::vector<TimelineRect> rects;
  std::vector<TimelineMark> marks;
  std::vector<std::pair<std::string, std::string>> figures;  // label, value
  bool merged = false;  // the intervals were merged for drawing
};

// Narrowest rectangle drawn for a stretch that is not in lock, and for a skipped
// range, in pixels.
inline constexpr double kMinimumStretchWidth = 1.0;
inline constexpr double kMinimumSkipWidth = 2.0;
// Part of the track's height a skip mark covers, from its top: the stretch under it
// stays visible.
inline constexpr double kSkipMarkHeight = 0.4;

// The drawing of `stream` over `span` on a track `width` pixels wide.
TimelineDrawing DrawStreamTimeline(const QualityRecord& record, const StreamQuality& stream,
                                   const TimeSpan& span, double width);
// `count` ticks (at least 2) from the span's start to its end.
std::vector<AxisTick> TimelineAxis(const TimeSpan& span, double width, int count);

// The figures of a stream in the order shown: Frames, Locked, Lost, Missing, Not
// written, In lock, Longest dropout, SFID errors.
std::vector<std::pair<std::string, std::string>> StreamFigures(const StreamQuality& stream);

}  // namespace tessel
