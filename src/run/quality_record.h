// The data-quality record of a conversion: what the recording's walk skipped or found
// damaged, and per stream how much of it was in lock and when it dropped out.
//
// Plain structs, filled by the run, written into the run's JSON summary (the "quality"
// object, quality_json.h), drawn by the HTML page (quality_page.h) and the conversion
// dialog's timelines (timeline_drawing.h), and told in a few lines of text for the
// summary and the log (below). Times are seconds of the time of year.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pcm/lock_timeline.h"

namespace tessel {

// A range of the file the walk could not read as packets.
struct SkippedRange {
  std::int64_t offset = 0;  // first byte skipped
  std::int64_t bytes = 0;
  std::string reason;
  std::optional<double> time_before;  // the last time seen before it
  std::optional<double> time_after;   // the first time seen after it
  bool operator==(const SkippedRange&) const = default;
};

// Packets of one channel missing by their sequence numbers.
struct SequenceGap {
  std::int32_t channel = 0;
  std::uint64_t gaps = 0;
  std::uint64_t packets_missing = 0;
  bool operator==(const SequenceGap&) const = default;
};

struct TimePacketCounts {
  std::optional<std::int32_t> source_channel;  // the channel the run took its time from
  std::uint64_t used = 0;
  std::uint64_t other_channels = 0;  // time packets of other channels, not used
  std::uint64_t invalid = 0;         // impossible times, skipped
  std::uint64_t out_of_order = 0;
  std::uint64_t jumps = 0;
  bool operator==(const TimePacketCounts&) const = default;
};

struct RecordingQuality {
  std::int64_t file_bytes = 0;
  std::optional<double> first_time;
  std::optional<double> last_time;
  std::optional<int> year;
  std::int64_t bytes_skipped = 0;
  std::uint64_t skipped_ranges = 0;   // every range; the first of them are listed below
  std::vector<SkippedRange> skipped;
  std::uint64_t bad_header_checksums = 0;
  std::uint64_t bad_data_checksums = 0;
  std::vector<SequenceGap> sequence_gaps;
  TimePacketCounts time_packets;
  bool operator==(const RecordingQuality&) const = default;
};

struct StreamQuality {
  int stream = 0;  // numbered from 1, as the summary numbers them
  std::int32_t channel = 0;
  bool video = false;
  double frame_period = 0.0;  // seconds per minor frame
  std::uint64_t frames = 0;   // chunks taken, as the summary shows them
  std::uint64_t locked = 0;   // locked minor frames
  std::uint64_t lost = 0;     // chunks that gave no locked frame, as the summary shows them
  std::uint64_t missing = 0;  // minor frames actually missing
  std::uint64_t missing_no_data = 0;  // of those, in stretches without packets
  std::uint64_t not_written = 0;      // locked frames of a last incomplete record
  std::uint64_t sfid_errors = 0;
  std::uint64_t dropouts = 0;
  double percent_in_lock = 0.0;
  std::optional<Dropout> longest_dropout;
  std::vector<TimelineInterval> timeline;
  bool timeline_merged = false;
  bool operator==(const StreamQuality&) const = default;
};

struct QualityRecord {
  RecordingQuality recording;
  std::vector<StreamQuality> streams;
  bool operator==(const QualityRecord&) const = default;
};

// A stream's record from the run's counts and its lock timeline.
StreamQuality MakeStreamQuality(int stream, std::int32_t channel, bool video, double frame_period,
                                std::uint64_t frames, std::uint64_t lost,
                                std::uint64_t not_written, const LockTimelineResult& timeline);

// The time span a page or a widget draws: the recording's first to last time, widened
// to every stream's timeline; nothing when no time is known at all.
struct TimeSpan {
  double from = 0.0;
  double to = 0.0;
};
std::optional<TimeSpan> QualityTimeSpan(const QualityRecord& record);

// The few lines the text summary gives, each ending with a line break.
std::string QualitySummaryText(const QualityRecord& record);

// A line for the log with its code.
struct QualityLogLine {
  std::string text;
  int code = 0;
};
// The lines the log gets: the recording's figures and each skipped range (the first
// kMaxLoggedItems of them), then per stream its figures (code: the stream's index from
// 0) and each stretch out of lock.
inline constexpr std::size_t kMaxLoggedItems = 200;
std::vector<QualityLogLine> QualityLogLines(const QualityRecord& record);

}  // namespace tessel
