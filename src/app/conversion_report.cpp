#include "app/conversion_report.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "run/json_text.h"
#include "run/quality_json.h"
#include "run/recording_damage_text.h"
#include "support/format.h"

namespace tessel {

namespace {

// A number with `decimals` decimals, never cut.
std::string Decimal(double value, int decimals) {
  return FixedText(32, decimals, value);
}

// The rates of a run, each named for what it measures: the recording read, and the PCM
// and the video streams converted (each only when the run had such a stream).
std::string SummaryRatesText(const ConversionSummary& summary) {
  const double seconds = summary.elapsed_seconds;
  const auto per_second = [seconds](double amount) {
    return seconds > 0.0 ? amount / seconds : 0.0;
  };
  double pcm_bits = 0.0;
  double video_bits = 0.0;
  bool pcm = false;
  bool video = false;
  for (const StreamOutcome& s : summary.streams) {
    (s.video ? video_bits : pcm_bits) += s.bits;
    (s.video ? video : pcm) = true;
  }
  std::string text = Decimal(per_second(static_cast<double>(summary.bytes_processed)) / 1e6, 2) +
                     " MB/s of recording";
  if (pcm) text += ", " + Decimal(per_second(pcm_bits) / 1e6, 2) + " Mbit/s of PCM synchronised";
  if (video) text += ", " + Decimal(per_second(video_bits) / 1e6, 2) + " Mbit/s of video";
  return text;
}

}  // namespace

std::string ConversionProgressLine(const ConversionDisplay& display, double elapsed_seconds,
                                   int stream_count, int width) {
  const double percent = display.complete ? 100.0 : display.percent;
  const double mb = static_cast<double>(display.bytes_processed) / 1e6;
  const double rate = elapsed_seconds > 0.0 ? mb / elapsed_seconds : 0.0;
  const std::string percent_text = Decimal(percent, 2) + "%";
  const std::string packets_text = std::to_string(display.packets) + " packets";
  const std::string rate_text = Decimal(rate, 1) + " MB/s read";
  const std::string irig_text = "IRIG " + display.irig_time_text;
  // The time of year without its microseconds: "IRIG 123:04:05:06".
  const std::string irig_short = irig_text.substr(0, irig_text.find('.'));

  std::string streams_full;
  std::string streams_short;
  int locked = 0;
  const int shown = std::clamp(stream_count, 0, kStreamGridRows - 1);
  for (int i = 0; i < shown; ++i) {
    const std::string& state = display.stream_grid[static_cast<std::size_t>(i) + 1][4];
    const std::string number = std::to_string(i + 1) + ":";
    streams_full += (i == 0 ? "" : " ") + number + state;
    streams_short += (i == 0 ? "" : " ") + number + state.substr(0, 1);
    if (state == "LOCK") ++locked;
  }
  const std::string streams_count =
      shown == 0 ? std::string() : "locked " + std::to_string(locked) + "/" + std::to_string(shown);

  // From the fullest line to the barest: the streams' detail goes first, then the
  // time's microseconds, the packet count, the rate and the time.
  const std::vector<std::vector<const std::string*>> candidates = {
      {&percent_text, &packets_text, &rate_text, &irig_text, &streams_full},
      {&percent_text, &packets_text, &rate_text, &irig_text, &streams_short},
      {&percent_text, &packets_text, &rate_text, &irig_short, &streams_short},
      {&percent_text, &packets_text, &rate_text, &irig_short, &streams_count},
      {&percent_text, &rate_text, &irig_short, &streams_count},
      {&percent_text, &rate_text, &streams_count},
      {&percent_text, &streams_count},
      {&percent_text},
  };
  std::string line;
  for (const auto& pieces : candidates) {
    line.clear();
    for (const std::string* piece : pieces) {
      if (piece->empty()) continue;
      if (!line.empty()) line += "  ";
      line += *piece;
    }
    if (width <= 0 || line.size() <= static_cast<std::size_t>(width)) return line;
  }
  line.resize(static_cast<std::size_t>(width));
  return line;
}

std::string WindowSummaryText(const ConversionSummary& summary) {
  if (!summary.windowed) return {};
  const auto end = [](const std::optional<double>& t, const char* open) {
    return t ? TimeOfYearText(*t) : std::string(open);
  };
  std::string text = "time window " + end(summary.window_from, "(start)") + " to " +
                     end(summary.window_to, "(end)") + ": read from byte " +
                     std::to_string(summary.start_offset) + " (" + summary.start_method +
                     "), " + std::to_string(summary.bytes_read) + " of " +
                     std::to_string(summary.file_size) + " bytes read\n";
  if (!summary.window_problem.empty()) text += summary.window_problem + "\n";
  return text;
}

std::string ConversionSummaryText(const ConversionSummary& summary) {
  std::string text;
  for (const StreamOutcome& s : summary.streams) {
    text += "stream " + std::to_string(s.index + 1) + ": channel " + std::to_string(s.channel) +
            (s.video ? " video" : " PCM") + "  frames " + std::to_string(s.frames) + "  lost " +
            std::to_string(s.lost) + " (frames missing " + std::to_string(s.missing) +
            ")  records " + std::to_string(s.records) + "  not written " +
            std::to_string(s.not_written) + "\n";
    if (!s.archive.empty()) {
      text += "  archive " + s.archive + " (" + std::to_string(s.archive_bytes) + " bytes)" +
              (s.archive_ok ? "" : s.archive_cut ? " INCOMPLETE, ended at its last whole record"
                                                 : " INCOMPLETE") +
              "\n";
    }
    if (!s.error.empty()) text += "  error: " + s.error + "\n";
  }
  if (!summary.got_time) {
    text += "no time packet in the recording: no PCM or video data was converted\n";
  }
  if (summary.got_time && summary.packets_before_time > 0) {
    const bool one = summary.packets_before_time == 1;
    text += std::to_string(summary.packets_before_time) +
            (one ? " packet of the streams came" : " packets of the streams came") +
            " before the first usable time packet and " + (one ? "was" : "were") +
            " not converted\n";
  }
  if (summary.aborted) {
    text += "aborted before the end of the recording, at byte " +
            std::to_string(summary.end.offset) + " of " + std::to_string(summary.file_size) +
            ": the archives end with whole records\n";
  }
  if (!summary.aborted && summary.end.reason != RecordingEnd::Complete) {
    text += "recording not read to its end: " + RecordingEndText(summary.end) + " (" +
            std::to_string(std::max<std::int64_t>(summary.file_size - summary.end.offset, 0)) +
            " of " + std::to_string(summary.file_size) + " bytes not converted)\n";
  }
  for (const std::string& line : RecordingDamageLines(summary.damage)) text += line + "\n";
  text += WindowSummaryText(summary);
  if (summary.quality) text += QualitySummaryText(*summary.quality);
  text += std::to_string(summary.packets) + " packets, " + std::to_string(summary.bytes_processed) +
          " bytes in " + Decimal(summary.elapsed_seconds, 3) + " s (" + SummaryRatesText(summary) +
          ")\n";
  for (const std::string& path : summary.IncompleteArchives())
    text += "incomplete archive: " + path + "\n";
  switch (summary.status()) {
    case ConversionStatus::Complete:
      text += "converted\n";
      break;
    case ConversionStatus::Partial:
    case ConversionStatus::Aborted:
      text += "partly converted (" + std::string(ConversionStatusName(summary.status())) + ")\n";
      break;
    case ConversionStatus::Failed:
      text += "nothing converted: " + summary.NothingConvertedReason() + "\n";
      break;
  }
  return text;
}

namespace {

// A text member that is null when there is nothing to say.
Json TextOrNull(const std::string& text) {
  return text.empty() ? Json() : Json(text);
}

Json WindowJson(const ConversionSummary& summary) {
  if (!summary.windowed) return Json();
  const auto end = [](const std::optional<double>& t) {
    return t ? Json(TimeOfYearText(*t)) : Json();
  };
  return {{"from", end(summary.window_from)},
          {"to", end(summary.window_to)},
          {"start_offset", summary.start_offset},
          {"start_method", summary.start_method},
          {"problem", TextOrNull(summary.window_problem)}};
}

Json RunJson(const ConversionSummary& summary) {
  Json streams = Json::array();
  for (const StreamOutcome& s : summary.streams) {
    streams.push_back({{"index", s.index},
                       {"stream", s.index + 1},
                       {"channel", s.channel},
                       {"video", s.video},
                       {"frames", s.frames},
                       {"lost", s.lost},
                       {"missing", s.missing},
                       {"not_written", s.not_written},
                       {"records", s.records},
                       {"lock_state", s.lock_state},
                       {"archive", TextOrNull(s.archive)},
                       {"archive_bytes", s.archive_bytes},
                       {"archive_ok", s.archive_ok},
                       {"archive_cut", s.archive_cut},
                       {"error", TextOrNull(s.error)}});
  }
  return {{"status", ConversionStatusName(summary.status())},
          {"converted", summary.converted()},
          {"got_time", summary.got_time},
          {"packets_before_time", summary.packets_before_time},
          {"aborted", summary.aborted},
          {"packets", summary.packets},
          {"bytes", summary.bytes_processed},
          {"elapsed_seconds", summary.elapsed_seconds},
          {"rate_bps", summary.rate_bps},
          {"file_bytes", summary.file_size},
          {"end",
           {{"reason", RecordingEndName(summary.end.reason)},
            {"offset", summary.end.offset},
            {"text", RecordingEndText(summary.end)}}},
          {"damage", RecordingDamageJson(summary.damage)},
          {"window", WindowJson(summary)},
          {"bytes_read", summary.bytes_read},
          {"streams", std::move(streams)},
          {"nothing_converted_reason",
           summary.converted() ? Json() : Json(summary.NothingConvertedReason())},
          {"incomplete_archives", summary.IncompleteArchives()}};
}

}  // namespace

std::string ConversionJson(const ConvertSetupReport& setup, const ConversionSummary* summary,
                           const std::string& project, const std::string& log,
                           const ConversionError* error) {
  Json json = Json::object();
  if (!project.empty()) json["project"] = project;
  if (!log.empty()) json["log"] = log;
  Json files = Json::array();
  for (const WrittenFile& file : setup.files.files) {
    files.push_back({{"kind", file.kind}, {"path", file.path}, {"written", file.written}});
  }
  json["setup_files"] = std::move(files);
  json["notes"] = setup.notes;
  json["errors"] = setup.errors;
  json["run"] = summary == nullptr ? Json() : RunJson(*summary);
  if (summary != nullptr && summary->quality) json["quality"] = QualityToJson(*summary->quality);
  if (error != nullptr) json["error"] = {{"message", error->message}, {"exit", error->exit}};
  return JsonText(json);
}

}  // namespace tessel
