// Converting a time window and a recording split over several files, on the command
// line: a window holds exactly the whole conversion's minor frames stamped inside it,
// word for word; a recording cut into files converts to the outputs of the uncut one;
// a cut inside a packet is reported as damage; files that are not one recording are
// refused; with index packets a window reads a small part of the file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ch10/naive_walk.h"
#include "ch10/synthetic.h"
#include "common/test_files.h"
#include "pcm/archive_reader.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

struct Frame {
  double time = 0.0;
  std::vector<std::uint16_t> words;  // the header's subframe word, then the data words
};

std::vector<Frame> ReadFrames(const std::string& archive) {
  ArkReader reader;
  EXPECT_TRUE(reader.Open(archive)) << reader.error();
  std::vector<Frame> frames;
  ArkRecord record;
  for (std::int64_t r = 0; r < reader.record_count(); ++r) {
    EXPECT_TRUE(reader.ReadRecord(r, record));
    for (const ArkFrame& f : record.frames) {
      Frame frame{f.header.TimeOfYear(), {f.header.words[4]}};
      frame.words.insert(frame.words.end(), f.words.begin(), f.words.end());
      frames.push_back(std::move(frame));
    }
  }
  return frames;
}

// "DDD:HH:MM:SS.ffffff" of a time of year.
std::string TimeText(double t) {
  const auto micros = static_cast<long long>(std::llround(t * 1e6));
  const long long seconds = micros / 1'000'000;
  char text[40];
  std::snprintf(text, sizeof text, "%03lld:%02lld:%02lld:%02lld.%06lld", seconds / 86'400,
                seconds / 3600 % 24, seconds / 60 % 60, seconds % 60, micros % 1'000'000);
  return text;
}

nlohmann::json ConvertJson(const std::string& arguments, int& status) {
  const std::string output = RunCli("convert " + arguments + " --json", status);
  // Standard error's lines (boxes, the failure line) come around the JSON object.
  const std::size_t begin = output.find("\n{") == std::string::npos && output.starts_with("{")
                                ? 0
                                : output.find("\n{") + 1;
  const std::size_t end = output.rfind("\n}");
  nlohmann::json json(nlohmann::json::value_t::discarded);
  if (end != std::string::npos && begin <= end)
    json = nlohmann::json::parse(output.substr(begin, end + 2 - begin), nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << output;
  return json;
}

// Two recordings of 12 s (with and without index packets) and the whole conversion of
// the first, made once.
class WindowCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    for (const char* sub : {"whole", "win", "bad"}) fs::create_directories(dir_->path() / sub);
    SynthOptions options;
    options.duration_seconds = 12;
    options.pcm[0].bit_rate = 1'000'000;
    options.start_seconds = 3600.0;
    ASSERT_TRUE(WriteSyntheticRecording(options, Plain()).ok);
    options.index = true;
    ASSERT_TRUE(WriteSyntheticRecording(options, Indexed()).ok);
    int status = -1;
    const nlohmann::json json =
        ConvertJson(Quoted(Plain()) + " --project " + Quoted(dir_->File("whole/w.prj")), status);
    ASSERT_EQ(status, 0) << json.dump();
    whole_ = new std::vector<Frame>(ReadFrames(dir_->File("whole/W_STREAM_1.ARK")));
    whole_not_written_ = json["run"]["streams"][0]["not_written"].get<std::int64_t>();
    ASSERT_GT(whole_->size(), 1000u);
  }
  static void TearDownTestSuite() {
    delete whole_;
    delete dir_;
  }
  static std::string Plain() { return dir_->File("plain.c10"); }
  static std::string Indexed() { return dir_->File("indexed.c10"); }
  // The time halfway between the whole conversion's frames around `t` (so no stamp
  // lies on a window's end).
  static double Between(double t) {
    const auto at = std::lower_bound(whole_->begin() + 1, whole_->end(), t,
                                     [](const Frame& f, double v) { return f.time < v; });
    if (at == whole_->end()) return whole_->back().time + 0.000'5;
    return (std::prev(at)->time + at->time) / 2.0;
  }

  static test::TempDir* dir_;
  static std::vector<Frame>* whole_;
  static std::int64_t whole_not_written_;
};

test::TempDir* WindowCli::dir_ = nullptr;
std::vector<Frame>* WindowCli::whole_ = nullptr;
std::int64_t WindowCli::whole_not_written_ = 0;

constexpr double kStart = 3600.0 + 86'400.0;  // 001:01:00:00, the first time packet

TEST_F(WindowCli, AWindowHoldsTheWholeConversionsFramesStampedInsideIt) {
  constexpr double kOpen = -1.0;  // an end left open
  struct Case {
    const char* name;
    bool indexed;
    double from;  // seconds after the start, or kOpen
    double to;
  };
  const Case cases[] = {
      {"start of the recording", false, kOpen, 2.3},
      {"middle, by bisection", false, 4.2, 6.7},
      {"middle, by the index", true, 4.2, 6.7},
      {"across a time packet", false, 5.93, 6.08},
      {"last second", false, 11.0, kOpen},
      {"last second, by the index", true, 11.0, kOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool has_from = c.from != kOpen;
    const bool has_to = c.to != kOpen;
    const double from = has_from ? Between(kStart + c.from) : 0.0;
    const double to = has_to ? Between(kStart + c.to) : 0.0;
    const std::string title = std::string(c.indexed ? "I" : "P") + std::to_string(&c - cases);
    const std::string project = dir_->File("win/" + title + ".prj");
    std::string arguments = Quoted(c.indexed ? Indexed() : Plain()) + " --project " + Quoted(project);
    if (has_from) arguments += " --from " + TimeText(from);
    if (has_to) arguments += " --to " + TimeText(to);
    int status = -1;
    const nlohmann::json json = ConvertJson(arguments, status);
    ASSERT_EQ(status, 0) << json.dump();
    const std::string method = json["run"]["window"]["start_method"];
    if (has_from && c.from > 3) {
      EXPECT_EQ(method, c.indexed ? "index" : "bisection");
    }

    std::vector<Frame> expected;
    for (const Frame& f : *whole_) {
      if ((!has_from || f.time >= from) && (!has_to || f.time <= to)) expected.push_back(f);
    }
    const std::vector<Frame> got = ReadFrames(dir_->File("win/" + title + "_STREAM_1.ARK"));
    const auto not_written = json["run"]["streams"][0]["not_written"].get<std::int64_t>();
    // The archives hold whole records: the frames of a last incomplete record are
    // counted as not written, in both conversions. At the recording's end the values
    // after the last whole chunk are not synchronised, and where the chunks fall
    // depends on where the walk started: one frame more or less there.
    const std::int64_t taken = static_cast<std::int64_t>(got.size()) + not_written;
    if (has_to) {
      EXPECT_EQ(taken, static_cast<std::int64_t>(expected.size()));
    } else {
      EXPECT_NEAR(static_cast<double>(taken),
                  static_cast<double>(expected.size()) + static_cast<double>(whole_not_written_), 1.0);
    }
    ASSERT_LE(got.size(), expected.size());
    ASSERT_FALSE(got.empty());
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].words, expected[i].words) << "frame " << i;
      ASSERT_NEAR(got[i].time, expected[i].time, 2e-6) << "frame " << i;
    }
  }
}

TEST_F(WindowCli, AWindowThatConvertsNothingIsToldClearly) {
  struct Case {
    const char* window;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"--from 001:01:00:05 --to 001:01:00:04", 2, "the time window is empty"},
      {"--from +6 --to +5", 2, "the time window is empty"},
      {"--from 002:00:00:00", 1, "lies outside the recording, which runs from 001:01:00:00"},
      {"--to 001:00:59:00", 1, "lies outside the recording"},
      {"--from 001:01:00:99", 2, "is not a time of year DDD:HH:MM:SS[.ffffff]"},
      {"--from +x", 2, "is not +SECONDS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    int status = -1;
    const std::string output =
        RunCli("convert " + Quoted(Plain()) + " --project " + Quoted(dir_->File("bad/b.prj")) +
                   " " + c.window,
               status);
    EXPECT_EQ(status, c.status) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
  }
}

// The packet start offsets of a recording.
std::vector<std::size_t> PacketOffsets(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = 0; at + 24 <= bytes.size(); at += test::LeU32(bytes, at + 4))
    offsets.push_back(at);
  return offsets;
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                std::size_t to) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Every output file of a project directory but the log (which names the command).
std::map<std::string, std::vector<std::uint8_t>> Outputs(const fs::path& dir) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".log") continue;
    files[entry.path().filename().string()] = test::ReadWholeFile(entry.path().string());
  }
  return files;
}

TEST(SplitRecordingCli, FilesCutAtPacketsConvertAsTheUncutRecording) {
  test::TempDir dir;
  SynthOptions options;
  options.duration_seconds = 6;
  options.pcm.assign(2, SynthPcmStream{});
  options.pcm[0].bit_rate = 150'000;
  options.pcm[1].bit_rate = 90'000;
  fs::create_directories(dir.path() / "out");
  const std::string whole = dir.File("rec.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, whole).ok);
  const std::vector<std::uint8_t> bytes = test::ReadWholeFile(whole);
  const std::vector<std::size_t> packets = PacketOffsets(bytes);
  const std::string project = dir.File("out/rec.prj");
  int status = -1;
  std::string output = RunCli("convert " + Quoted(whole) + " --project " + Quoted(project), status);
  ASSERT_EQ(status, 0) << output;
  const auto expected = Outputs(dir.path() / "out");
  const std::string uncut_info = RunCli("info " + Quoted(whole) + " --json", status);
  fs::remove_all(dir.path() / "out");
  fs::create_directories(dir.path() / "out");
  // Cuts at packets a third and two thirds in; the first file takes the uncut one's
  // place (the setup files name the recording and its directory).
  const std::size_t a = packets[packets.size() / 3];
  const std::size_t b = packets[packets.size() * 2 / 3];
  test::WriteWholeFile(whole, Slice(bytes, 0, a));
  test::WriteWholeFile(dir.File("rec2.c10"), Slice(bytes, a, b));
  test::WriteWholeFile(dir.File("rec3.c10"), Slice(bytes, b, bytes.size()));
  const std::string cut_files =
      Quoted(whole) + " " + Quoted(dir.File("rec2.c10")) + " " + Quoted(dir.File("rec3.c10"));
  output = RunCli("convert " + cut_files + " --project " + Quoted(project), status);
  ASSERT_EQ(status, 0) << output;
  const auto got = Outputs(dir.path() / "out");
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [name, content] : expected) {
    ASSERT_EQ(got.count(name), 1u) << name;
    EXPECT_TRUE(got.at(name) == content) << name << " differs";
  }

  // The files' info: each, then the whole with the recording's first and last time.
  output = RunCli("info " + cut_files + " --json", status);
  ASSERT_EQ(status, 0) << output;
  const nlohmann::json info = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(info.is_discarded()) << output;
  ASSERT_EQ(info["files"].size(), 3u);
  EXPECT_EQ(info["whole"]["size"].get<std::int64_t>(), static_cast<std::int64_t>(bytes.size()));
  const nlohmann::json single = nlohmann::json::parse(uncut_info, nullptr, false);
  EXPECT_EQ(info["whole"]["first_time"], single["first_time"]);
  EXPECT_EQ(info["whole"]["last_time"], single["last_time"]);
  EXPECT_EQ(info["files"][0]["first_time"], single["first_time"]);
  EXPECT_EQ(single["first_time"], "001:00:00:00.000000");
}

TEST(SplitRecordingCli, AFileEndingInsideAPacketIsReportedAsDamage) {
  test::TempDir dir;
  SynthOptions options;
  options.duration_seconds = 4;
  options.pcm[0].bit_rate = 150'000;
  const std::string whole = dir.File("rec.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, whole).ok);
  fs::create_directories(dir.path() / "out");
  const std::vector<std::uint8_t> bytes = test::ReadWholeFile(whole);
  const std::vector<std::size_t> packets = PacketOffsets(bytes);
  const std::size_t cut = packets.size() / 2;
  // The first file ends 100 bytes into a packet; the second starts at the next one.
  test::WriteWholeFile(dir.File("a.c10"), Slice(bytes, 0, packets[cut] + 100));
  test::WriteWholeFile(dir.File("b.c10"), Slice(bytes, packets[cut + 1], bytes.size()));
  int status = -1;
  const nlohmann::json json = ConvertJson(Quoted(dir.File("a.c10")) + " " +
                                              Quoted(dir.File("b.c10")) + " --project " +
                                              Quoted(dir.File("out/rec.prj")),
                                          status);
  EXPECT_EQ(status, 3) << json.dump();
  EXPECT_EQ(json["run"]["status"], "partial");
  EXPECT_GT(json["run"]["damage"]["bytes_skipped"].get<std::int64_t>(), 0);
  EXPECT_GT(json["run"]["streams"][0]["records"].get<std::int64_t>(), 0);
}

TEST(SplitRecordingCli, FilesThatAreNotOneRecordingAreRefused) {
  test::TempDir dir;
  SynthOptions options;
  options.duration_seconds = 2;
  ASSERT_TRUE(WriteSyntheticRecording(options, dir.File("one.c10")).ok);
  options.pcm.assign(2, SynthPcmStream{});
  ASSERT_TRUE(WriteSyntheticRecording(options, dir.File("two.c10")).ok);
  options.pcm.resize(1);
  options.start_seconds = 10.0;
  ASSERT_TRUE(WriteSyntheticRecording(options, dir.File("later.c10")).ok);
  fs::create_symlink(dir.File("one.c10"), dir.File("alias.c10"));
  fs::create_directories(dir.path() / "out");
  struct Case {
    std::vector<std::string> files;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"one.c10", "two.c10"}, 2,
       "two.c10 is not from the same recorder setup as one.c10: its channel 3 is"},
      {{"one.c10", "one.c10"}, 2, "one.c10 is given twice (as "},
      {{"one.c10", "alias.c10"}, 2, "alias.c10 is given twice (as "},
      {{"one.c10", "missing.c10"}, 2, "cannot open"},
  };
  for (const Case& c : cases) {
    std::string files;
    for (const std::string& f : c.files) files += Quoted(dir.File(f)) + " ";
    SCOPED_TRACE(files);
    int status = -1;
    const std::string output =
        RunCli("convert " + files + "--project " + Quoted(dir.File("out/x.prj")), status);
    EXPECT_EQ(status, c.status) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(dir.File("out/X.PRJ")));
  }
  // Out of time order: converted as given, with a warning naming the files.
  int status = -1;
  const std::string output = RunCli("convert " + Quoted(dir.File("later.c10")) + " " +
                                        Quoted(dir.File("one.c10")) + " --project " +
                                        Quoted(dir.File("out/x.prj")),
                                    status);
  EXPECT_NE(output.find("one.c10 starts at 001:00:00:00.000000, before later.c10"),
            std::string::npos)
      << output;
}

TEST(WindowIndexCli, ATenSecondWindowReadsLittleOfALongIndexedRecording) {
  test::TempDir dir;
  SynthOptions options;
  options.duration_seconds = 2400;
  options.pcm[0].bit_rate = 1'000'000;
  options.packet_ms = 100;
  options.index = true;
  options.index_seconds = 10;
  const std::string path = dir.File("long.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, path).ok);
  fs::create_directories(dir.path() / "out");
  const auto size = static_cast<std::int64_t>(fs::file_size(path));
  int status = -1;
  const nlohmann::json json = ConvertJson(Quoted(path) + " --from +1200 --to +1210 --project " +
                                              Quoted(dir.File("out/long.prj")),
                                          status);
  ASSERT_EQ(status, 0) << json.dump();
  EXPECT_EQ(json["run"]["window"]["start_method"], "index");
  const auto read = json["run"]["bytes_read"].get<std::int64_t>();
  EXPECT_LT(read * 50, size) << read << " of " << size << " bytes read";
  EXPECT_GT(json["run"]["streams"][0]["records"].get<std::int64_t>(), 0);
}

}  // namespace
}  // namespace tessel
