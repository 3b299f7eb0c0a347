#include "run/quality_record.h"

#include <algorithm>
#include <cmath>

#include "support/format.h"

namespace tessel {

namespace {

std::string Count(std::uint64_t value) {
  return std::to_string(value);
}

std::string Decimal(double value, int decimals) {
  return FixedText(32, decimals, value);
}

std::string StreamLabel(const StreamQuality& s) {
  return "Stream " + FixedText(2, 0, s.stream);
}

// "from 123:04:05:06.000000 to 123:04:05:06.010000"
std::string FromTo(double from, double to) {
  return TimeOfYearText(from) + " TO " + TimeOfYearText(to);
}

void Widen(std::optional<TimeSpan>& span, double t) {
  if (!std::isfinite(t)) return;
  if (!span) {
    span = TimeSpan{t, t};
  } else {
    span->from = std::min(span->from, t);
    span->to = std::max(span->to, t);
  }
}

std::uint64_t PacketsMissing(const RecordingQuality& r) {
  std::uint64_t total = 0;
  for (const SequenceGap& gap : r.sequence_gaps) total += gap.packets_missing;
  return total;
}

std::uint64_t Gaps(const RecordingQuality& r) {
  std::uint64_t total = 0;
  for (const SequenceGap& gap : r.sequence_gaps) total += gap.gaps;
  return total;
}

std::string LongestText(const StreamQuality& s) {
  if (!s.longest_dropout) return "none";
  return Decimal(s.longest_dropout->seconds(), 6) + " s from " +
         TimeOfYearText(s.longest_dropout->from);
}

}  // namespace

StreamQuality MakeStreamQuality(int stream, std::int32_t channel, bool video, double frame_period,
                                std::uint64_t frames, std::uint64_t lost, std::uint64_t not_written,
                                const LockTimelineResult& timeline) {
  StreamQuality s;
  s.stream = stream;
  s.channel = channel;
  s.video = video;
  s.frame_period = frame_period;
  s.frames = frames;
  s.locked = timeline.locked;
  s.lost = lost;
  s.missing = timeline.missing;
  s.missing_no_data = timeline.missing_no_data;
  s.not_written = not_written;
  s.sfid_errors = timeline.sfid_errors;
  s.dropouts = timeline.dropouts;
  s.percent_in_lock = timeline.percent_in_lock;
  s.longest_dropout = timeline.longest_dropout;
  s.timeline = timeline.intervals;
  s.timeline_merged = timeline.merged;
  return s;
}

std::optional<TimeSpan> QualityTimeSpan(const QualityRecord& record) {
  std::optional<TimeSpan> span;
  if (record.recording.first_time) Widen(span, *record.recording.first_time);
  if (record.recording.last_time) Widen(span, *record.recording.last_time);
  for (const StreamQuality& s : record.streams) {
    if (s.timeline.empty()) continue;
    Widen(span, s.timeline.front().from);
    Widen(span, s.timeline.back().to);
  }
  return span;
}

std::string QualitySummaryText(const QualityRecord& record) {
  const RecordingQuality& r = record.recording;
  std::string text = "quality: bytes skipped " + std::to_string(r.bytes_skipped) + " (ranges " +
                     Count(r.skipped_ranges) + "), bad header checksums " +
                     Count(r.bad_header_checksums) + ", bad data checksums " +
                     Count(r.bad_data_checksums) + ", sequence gaps " + Count(Gaps(r)) +
                     " (packets missing " + Count(PacketsMissing(r)) + ")\n";
  const TimePacketCounts& t = r.time_packets;
  text += "quality: time packets used " + Count(t.used) +
          (t.source_channel ? " (channel " + std::to_string(*t.source_channel) + ")" : "") +
          ", of other channels " + Count(t.other_channels) + ", invalid " + Count(t.invalid) +
          ", out of order " + Count(t.out_of_order) + ", jumps " + Count(t.jumps) + "\n";
  for (const StreamQuality& s : record.streams) {
    text += "quality: stream " + std::to_string(s.stream) + ": in lock " +
            Decimal(s.percent_in_lock, 2) + " %, frames missing " + Count(s.missing) +
            " (without data " + Count(s.missing_no_data) + "), not written " +
            Count(s.not_written) + ", SFID errors " + Count(s.sfid_errors) + ", longest dropout " +
            LongestText(s) + "\n";
  }
  return text;
}

std::vector<QualityLogLine> QualityLogLines(const QualityRecord& record) {
  std::vector<QualityLogLine> lines;
  const RecordingQuality& r = record.recording;
  lines.push_back({"DATA QUALITY: BYTES SKIPPED " + std::to_string(r.bytes_skipped) + " (RANGES " +
                       Count(r.skipped_ranges) + "), BAD HEADER CHECKSUMS " +
                       Count(r.bad_header_checksums) + ", BAD DATA CHECKSUMS " +
                       Count(r.bad_data_checksums) + ", SEQUENCE GAPS " + Count(Gaps(r)) +
                       " (PACKETS MISSING " + Count(PacketsMissing(r)) + ")",
                   0});
  for (std::size_t i = 0; i < r.skipped.size() && i < kMaxLoggedItems; ++i) {
    const SkippedRange& skip = r.skipped[i];
    std::string text = "SKIPPED " + std::to_string(skip.bytes) + " BYTES AT OFFSET " +
                       std::to_string(skip.offset) + ": " + skip.reason;
    if (skip.time_before) text += ", AFTER " + TimeOfYearText(*skip.time_before);
    if (skip.time_after) text += ", BEFORE " + TimeOfYearText(*skip.time_after);
    lines.push_back({text, 255});
  }
  const std::uint64_t logged = std::min<std::uint64_t>(r.skipped.size(), kMaxLoggedItems);
  if (r.skipped_ranges > logged) {
    lines.push_back({"SKIPPED RANGES NOT LISTED: " + Count(r.skipped_ranges - logged), 255});
  }
  for (std::size_t i = 0; i < r.sequence_gaps.size() && i < kMaxLoggedItems; ++i) {
    const SequenceGap& gap = r.sequence_gaps[i];
    lines.push_back({"CHANNEL " + std::to_string(gap.channel) + ": SEQUENCE GAPS " +
                         Count(gap.gaps) + ", PACKETS MISSING " + Count(gap.packets_missing),
                     0});
  }
  const TimePacketCounts& t = r.time_packets;
  lines.push_back(
      {"TIME PACKETS: USED " + Count(t.used) +
           (t.source_channel ? " (CHANNEL " + std::to_string(*t.source_channel) + ")" : "") +
           ", OF OTHER CHANNELS " + Count(t.other_channels) + " (NOT USED), INVALID " +
           Count(t.invalid) + ", OUT OF ORDER " + Count(t.out_of_order) + ", JUMPS " +
           Count(t.jumps),
       0});
  for (const StreamQuality& s : record.streams) {
    const int code = std::max(s.stream - 1, 0);
    lines.push_back({StreamLabel(s) + " - Percent In Lock " + Decimal(s.percent_in_lock, 2) +
                         " - Frames Missing " + Count(s.missing) + " (" + Count(s.missing_no_data) +
                         " Without Data) - Not Written " + Count(s.not_written) +
                         " - SFID Errors " + Count(s.sfid_errors) + " - Longest Dropout " +
                         LongestText(s),
                     code});
    for (const TimelineInterval& interval : s.timeline) {
      switch (interval.state) {
        case TimelineState::Lock:
          break;
        case TimelineState::Lost:
          lines.push_back({StreamLabel(s) + " - LOST " + FromTo(interval.from, interval.to) +
                               " (FRAMES MISSING " + Count(interval.lost) + ")",
                           code});
          break;
        case TimelineState::NoData:
          lines.push_back({StreamLabel(s) + " - NO DATA " + FromTo(interval.from, interval.to) +
                               " (FRAMES MISSING " + Count(interval.lost) + ")",
                           code});
          break;
        case TimelineState::Mixed:
          lines.push_back({StreamLabel(s) + " - MIXED " + FromTo(interval.from, interval.to) +
                               " (FRAMES LOCKED " + Count(interval.locked) + ", FRAMES MISSING " +
                               Count(interval.lost) + ")",
                           code});
          break;
      }
    }
  }
  return lines;
}

}  // namespace tessel
