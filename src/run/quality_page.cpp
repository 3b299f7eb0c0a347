#include "run/quality_page.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "run/timeline_drawing.h"
#include "support/files.h"
#include "support/format.h"
#include "support/version.h"

namespace tessel {

namespace {

constexpr double kTrackHeight = 28.0;
constexpr double kSvgHeight = 50.0;
constexpr int kAxisTicks = 5;

constexpr const char* kStyle =
    "body{font-family:'DejaVu Sans',Arial,sans-serif;margin:24px;color:#222;background:#fff}\n"
    "h1{font-size:20px;margin:0 0 4px}\n"
    "h2{font-size:17px;margin:22px 0 6px}\n"
    "h3{font-size:14px;margin:10px 0 4px}\n"
    ".source,.span{color:#555;margin:2px 0}\n"
    ".legend span{display:inline-block;margin-right:16px;font-size:13px}\n"
    ".legend i{display:inline-block;width:14px;height:14px;vertical-align:-2px;"
    "margin-right:5px;border:1px solid #0003}\n"
    ".stream{display:flex;flex-wrap:wrap;gap:20px;align-items:flex-start;"
    "border-top:1px solid #ddd;padding-top:4px}\n"
    "svg{display:block}\n"
    "svg text{font-size:10px;fill:#444}\n"
    "table{border-collapse:collapse;font-size:13px}\n"
    "table.figures th{text-align:left;font-weight:normal;color:#555;padding:1px 12px 1px 0}\n"
    "table.figures td{text-align:right;padding:1px 0;font-variant-numeric:tabular-nums}\n"
    "table.list th,table.list td{border-bottom:1px solid #e4e4e4;padding:2px 10px 2px 0;"
    "text-align:left}\n"
    ".note{color:#555;font-size:12px;margin:4px 0}\n";

std::string Number(double value, int decimals) {
  return FixedText(32, decimals, value);
}

std::string Px(double value) {
  return Number(value, 2);
}

std::string Count(std::uint64_t value) {
  return std::to_string(value);
}

std::string TimeCell(const std::optional<double>& t) {
  return t ? TimeOfYearText(*t) : "-";
}

void Row(std::string& html, const std::string& label, const std::string& value) {
  html += "<tr><th>" + HtmlEscape(label) + "</th><td>" + HtmlEscape(value) + "</td></tr>\n";
}

void Legend(std::string& html) {
  html += "<p class=\"legend\">";
  for (TimelineState state :
       {TimelineState::Lock, TimelineState::Lost, TimelineState::NoData, TimelineState::Mixed}) {
    html += "<span><i style=\"background:" + ColourText(TimelineColour(state)) + "\"></i>" +
            TimelineStateLabel(state) + "</span>";
  }
  html += "<span><i style=\"background:" + ColourText(kSkipColour) +
          "\"></i>skipped file range</span></p>\n";
}

void Timeline(std::string& html, const TimelineDrawing& d, const TimeSpan& span, int stream) {
  const std::string width = Px(d.width);
  html += "<svg class=\"timeline\" width=\"" + width + "\" height=\"" + Px(kSvgHeight) +
          "\" viewBox=\"0 0 " + width + " " + Px(kSvgHeight) +
          "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"Lock timeline of stream " +
          std::to_string(stream) + "\">\n";
  html += "<rect class=\"track\" x=\"0\" y=\"0\" width=\"" + width + "\" height=\"" +
          Px(kTrackHeight) + "\" fill=\"" + ColourText(kNoDataColour) + "\"/>\n";
  for (const TimelineRect& r : d.rects) {
    html += "<rect class=\"interval\" data-state=\"" + std::string(TimelineStateName(r.state)) +
            "\" data-from=\"" + Number(r.interval.from, 6) + "\" data-to=\"" +
            Number(r.interval.to, 6) + "\" x=\"" + Px(r.x) + "\" y=\"0\" width=\"" + Px(r.width) +
            "\" height=\"" + Px(kTrackHeight) + "\" fill=\"" + ColourText(r.colour) + "\"><title>" +
            HtmlEscape(r.tip) + "</title></rect>\n";
  }
  for (const TimelineMark& m : d.marks) {
    html += "<rect class=\"skip\" x=\"" + Px(m.x) + "\" y=\"0\" width=\"" + Px(m.width) +
            "\" height=\"" + Px(kTrackHeight * kSkipMarkHeight) + "\" fill=\"" +
            ColourText(kSkipColour) + "\"><title>" + HtmlEscape(m.tip) + "</title></rect>\n";
  }
  const std::vector<AxisTick> ticks = TimelineAxis(span, d.width, kAxisTicks);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const char* anchor = i == 0 ? "start" : (i + 1 == ticks.size() ? "end" : "middle");
    const std::string x = Px(ticks[i].x);
    html += "<line x1=\"" + x + "\" y1=\"" + Px(kTrackHeight) + "\" x2=\"" + x +
            "\" y2=\"34\" stroke=\"#444\"/><text x=\"" + x + "\" y=\"46\" text-anchor=\"" + anchor +
            "\">" + HtmlEscape(ticks[i].text) + "</text>\n";
  }
  html += "</svg>\n";
}

void Stream(std::string& html, const QualityRecord& record, const StreamQuality& s,
            const std::optional<TimeSpan>& span) {
  const TimelineDrawing d =
      DrawStreamTimeline(record, s, span.value_or(TimeSpan{}), kPageTrackWidth);
  html += "<div class=\"stream\" id=\"stream-" + std::to_string(s.stream) + "\">\n<div>\n<h3>" +
          HtmlEscape(d.title) + "</h3>\n";
  if (span) {
    Timeline(html, d, *span, s.stream);
  } else {
    html += "<p class=\"note\">No time known: no timeline to draw.</p>\n";
  }
  if (d.merged) {
    html +=
        "<p class=\"note\">Short stretches are merged for drawing (amber); the figures "
        "are exact.</p>\n";
  }
  html += "</div>\n<table class=\"figures\">\n";
  for (const auto& [label, value] : d.figures) Row(html, label, value);
  html += "</table>\n</div>\n";
}

void Recording(std::string& html, const RecordingQuality& r) {
  const TimePacketCounts& t = r.time_packets;
  html += "<h2>Recording</h2>\n<table class=\"figures\">\n";
  Row(html, "File size", std::to_string(r.file_bytes) + " bytes");
  Row(html, "First time", TimeCell(r.first_time));
  Row(html, "Last time", TimeCell(r.last_time));
  Row(html, "Year", r.year ? std::to_string(*r.year) : "-");
  Row(html, "Bytes skipped", std::to_string(r.bytes_skipped));
  Row(html, "Skipped ranges", Count(r.skipped_ranges));
  Row(html, "Bad header checksums", Count(r.bad_header_checksums));
  Row(html, "Bad data checksums", Count(r.bad_data_checksums));
  Row(html, "Time packets used",
      Count(t.used) +
          (t.source_channel ? " (channel " + std::to_string(*t.source_channel) + ")" : ""));
  Row(html, "Time packets of other channels", Count(t.other_channels));
  Row(html, "Invalid time packets", Count(t.invalid));
  Row(html, "Time packets out of order", Count(t.out_of_order));
  Row(html, "Time jumps", Count(t.jumps));
  html += "</table>\n<h3>Skipped file ranges</h3>\n";
  if (r.skipped.empty()) {
    html += "<p class=\"note\">None.</p>\n";
  } else {
    html +=
        "<table class=\"list\" id=\"skipped\">\n<tr><th>Offset</th><th>Bytes</th><th>Reason"
        "</th><th>Time before</th><th>Time after</th></tr>\n";
    for (std::size_t i = 0; i < r.skipped.size() && i < kPageSkippedRows; ++i) {
      const SkippedRange& s = r.skipped[i];
      html += "<tr><td>" + std::to_string(s.offset) + "</td><td>" + std::to_string(s.bytes) +
              "</td><td>" + HtmlEscape(s.reason) + "</td><td>" + TimeCell(s.time_before) +
              "</td><td>" + TimeCell(s.time_after) + "</td></tr>\n";
    }
    const std::uint64_t shown = std::min<std::uint64_t>(r.skipped.size(), kPageSkippedRows);
    if (r.skipped_ranges > shown) {
      html += "<tr><td colspan=\"5\">ranges not listed: " + Count(r.skipped_ranges - shown) +
              "</td></tr>\n";
    }
    html += "</table>\n";
  }
  html += "<h3>Sequence gaps</h3>\n";
  if (r.sequence_gaps.empty()) {
    html += "<p class=\"note\">None.</p>\n";
  } else {
    html +=
        "<table class=\"list\" id=\"sequence-gaps\">\n<tr><th>Channel</th><th>Gaps</th>"
        "<th>Packets missing</th></tr>\n";
    for (const SequenceGap& g : r.sequence_gaps) {
      html += "<tr><td>" + std::to_string(g.channel) + "</td><td>" + Count(g.gaps) + "</td><td>" +
              Count(g.packets_missing) + "</td></tr>\n";
    }
    html += "</table>\n";
  }
}

// Length of the valid UTF-8 sequence at `i`, 0 when there is none.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  static constexpr const char* kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = Utf8Length(text, i);
      if (length == 0) {
        out += kReplacement;
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
          out += kReplacement;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return out;
}

std::string QualityPageHtml(const QualityRecord& record, const std::string& source) {
  const std::optional<TimeSpan> span = QualityTimeSpan(record);
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<title>Data quality: " + HtmlEscape(source) + "</title>\n<style>\n";
  html += kStyle;
  html += "</style>\n</head>\n<body>\n<h1>Data quality</h1>\n<p class=\"source\">" +
          HtmlEscape(source) + "</p>\n";
  if (span) {
    html += "<p class=\"span\">Time " + TimeOfYearText(span->from) + " to " +
            TimeOfYearText(span->to) + " (" + Number(span->to - span->from, 3) + " s)" +
            (record.recording.year ? ", year " + std::to_string(*record.recording.year) : "") +
            "</p>\n";
  }
  Legend(html);
  html += "<h2>Streams</h2>\n";
  if (record.streams.empty()) html += "<p class=\"note\">No stream was converted.</p>\n";
  for (const StreamQuality& s : record.streams) Stream(html, record, s, span);
  Recording(html, record.recording);
  html += "<p class=\"note\">Made by " + std::string(kProgramName) + " " + kProgramVersion +
          ".</p>\n</body>\n</html>\n";
  return html;
}

std::string WriteQualityPage(const QualityRecord& record, const std::string& source,
                             const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path final_path(path);
  const fs::path temporary =
      final_path.parent_path() / ("." + final_path.filename().string() + ".part");
  const std::string html = QualityPageHtml(record, source);
  OutputFile file;
  bool ok = file.Create(temporary.string());
  if (ok) ok = file.WriteText(html);
  if (file.is_open()) ok = file.Close() && ok;
  std::error_code ec;
  if (!ok) {
    std::string error = file.error();
    // The message names the temporary; the person asked for the final name.
    if (const auto at = error.find(temporary.string()); at != std::string::npos) {
      error.replace(at, temporary.string().size(), path);
    }
    fs::remove(temporary, ec);
    return error.empty() ? "cannot write " + path : error;
  }
  fs::rename(temporary, final_path, ec);
  if (ec) {
    const std::string error = "cannot write " + path + ": " + ec.message();
    fs::remove(temporary, ec);
    return error;
  }
  return {};
}

}  // namespace tessel
