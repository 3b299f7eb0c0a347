// The "ark" subcommand: shows what an archive file holds (header fields, record count,
// first and last time stamps, and optionally the first minor frames with their header
// words), as text or JSON. A file whose size is not the header plus whole records is
// shown as far as it can be read and then reported with a non-zero exit status.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_failure.h"
#include "commands.h"
#include "pcm/archive_reader.h"
#include "run/json_text.h"
#include "support/format.h"

namespace tessel::cli {

namespace {

struct ArkArguments {
  std::string path;
  std::int64_t frames = 0;
  bool json = false;
};

// One minor frame as shown.
struct ShownFrame {
  std::int64_t record = 0;
  std::size_t frame = 0;
  ArkFrameHeader header;
};

[[noreturn]] void Fail(const std::string& message) {
  cli::Fail("ark", message);
}

// Texts from the file may hold anything: control characters are shown as '?'.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

std::string FrameTimeText(const ArkTime& t) {
  char text[48];
  std::snprintf(text, sizeof text, "%03d:%02d:%02d:%02d.%06d", t.day, t.hours, t.minutes, t.seconds,
                t.microseconds);
  return text;
}

std::string WordText(std::uint16_t word) {
  return HexText(word, 4, false);
}

// The first `count` minor frames, read record by record as they are shown: only their
// header words are read and only one frame is held at a time, however many frames the
// records of a damaged or hostile file claim.
class FirstFrames {
 public:
  FirstFrames(ArkReader& reader, std::int64_t count) : reader_(reader), count_(count) {}

  // Calls show(i, frame) for frames 0, 1, ...; returns how many there were.
  template <typename Show>
  std::int64_t ForEach(Show show) const {
    std::int64_t shown = 0;
    const std::int64_t per_record = reader_.frames_per_record();
    for (std::int64_t r = 0; per_record > 0 && r < reader_.record_count() && shown < count_; ++r) {
      for (std::int64_t f = 0; f < per_record && shown < count_; ++f) {
        ShownFrame frame{r, static_cast<std::size_t>(f), {}};
        if (!reader_.ReadFrameHeader(r, f, frame.header)) {
          Fail("cannot read record " + std::to_string(r));
        }
        show(static_cast<std::size_t>(shown++), frame);
      }
    }
    return shown;
  }

 private:
  ArkReader& reader_;
  std::int64_t count_;
};

std::string StampText(ArkReader& reader, std::int64_t index) {
  double stamp = 0.0;
  if (index < 0) return {};
  if (!reader.ReadTimeStamp(index, stamp)) Fail("cannot read record " + std::to_string(index));
  return TimeOfYearText(stamp);
}

void PrintText(const ArkReader& reader, const std::string& first, const std::string& last,
               bool with_frames, const FirstFrames& frames) {
  const ArkHeaderInfo& info = reader.header();
  std::printf("Archive: %s\n", Printable(reader.path()).c_str());
  std::printf("%s\n", Printable(info.lines[0]).c_str());
  for (const ArkHeaderField& field : info.fields) {
    std::printf("%s: %s\n", Printable(field.name).c_str(), Printable(field.value).c_str());
  }
  std::printf("Records: %lld of %lld bytes\n", static_cast<long long>(reader.record_count()),
              static_cast<long long>(reader.record_size()));
  std::printf("First time stamp: %s\n", first.empty() ? "none" : first.c_str());
  std::printf("Last time stamp: %s\n", last.empty() ? "none" : last.c_str());
  for (const std::string& problem : info.problems) std::printf("Problem: %s\n", problem.c_str());
  if (with_frames && !info.frames_decodable) std::printf("Frames: not decodable\n");
  frames.ForEach([](std::size_t i, const ShownFrame& frame) {
    const ArkFrameHeader& h = frame.header;
    std::printf("Frame %zu: record %lld frame %zu  time %s  subframe %d  header", i,
                static_cast<long long>(frame.record), frame.frame, FrameTimeText(h.time).c_str(),
                h.subframe_id);
    for (std::uint16_t word : h.words) std::printf(" %s", WordText(word).c_str());
    std::printf("%s%s\n", h.time_is_bcd ? "" : "  (time not BCD)",
                h.marker_ok ? "" : "  (word 5 not 0x7000)");
  });
}

void PrintJson(const ArkReader& reader, const std::string& first, const std::string& last,
               bool with_frames, const FirstFrames& frames) {
  const ArkHeaderInfo& info = reader.header();
  Json fields = Json::array();
  for (const ArkHeaderField& field : info.fields) {
    fields.push_back({{"name", field.name}, {"value", field.value}});
  }
  const auto stamp = [](const std::string& text) { return text.empty() ? Json() : Json(text); };
  Json head = {{"file", reader.path()},
               {"fields", std::move(fields)},
               {"record_size", reader.record_size()},
               {"record_count", reader.record_count()},
               {"trailing_bytes", reader.trailing_bytes()},
               {"first_time_stamp", stamp(first)},
               {"last_time_stamp", stamp(last)},
               {"problems", info.problems}};
  if (!with_frames) {
    std::fputs(JsonText(head, JsonLayout::Rows).c_str(), stdout);
    return;
  }
  head["frames_decodable"] = info.frames_decodable;
  // Written as it grows: the text of many frames is not held at once.
  JsonArrayStream out(head, "frames", JsonLayout::Rows, [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
  });
  // One element refilled for each frame, members in the order written: building a new
  // object per frame (an allocation per member) made long listings three times slower.
  Json element = {{"record", 0},
                  {"frame", 0},
                  {"time", ""},
                  {"subframe_id", 0},
                  {"header_words", Json::array()},
                  {"time_is_bcd", false},
                  {"marker_ok", false}};
  frames.ForEach([&out, &element](std::size_t, const ShownFrame& frame) {
    const ArkFrameHeader& h = frame.header;
    element["record"] = frame.record;
    element["frame"] = frame.frame;
    element["time"] = FrameTimeText(h.time);
    element["subframe_id"] = h.subframe_id;
    Json& words = element["header_words"];
    words.clear();
    for (std::uint16_t word : h.words) words.push_back(WordText(word));
    element["time_is_bcd"] = h.time_is_bcd;
    element["marker_ok"] = h.marker_ok;
    out.Add(element);
  });
  out.Finish();
}

void Run(const ArkArguments& a, bool with_frames) {
  ArkReader reader;
  if (!reader.Open(a.path)) Fail(reader.error());
  const std::string first = StampText(reader, 0 < reader.record_count() ? 0 : -1);
  const std::string last = StampText(reader, reader.record_count() - 1);
  const FirstFrames frames(reader, with_frames ? a.frames : 0);
  if (a.json) {
    PrintJson(reader, first, last, with_frames, frames);
  } else {
    PrintText(reader, first, last, with_frames, frames);
  }
  const std::string layout = reader.LayoutError();
  if (!layout.empty()) Fail(layout);
}

}  // namespace

void AddArkCommand(CLI::App& app) {
  auto args = std::make_shared<ArkArguments>();
  CLI::App* cmd = app.add_subcommand("ark", "Show an archive file's header, records and frames");
  cmd->add_option("archive", args->path, "Archive file to read")->required();
  CLI::Option* frames =
      cmd->add_option("--frames", args->frames, "Show the first N minor frames' header words")
          ->check(CLI::NonNegativeNumber);
  cmd->add_flag("--json", args->json, "Write JSON instead of text");
  cmd->callback([args, frames] { Run(*args, frames->count() > 0); });
}

}  // namespace tessel::cli
