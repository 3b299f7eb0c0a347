// tessel-cli info: the command's output on the sample recordings and on built ones,
// checked against independent readings of the bytes; exit status and the log dumps.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ch10/synthetic.h"
#include "common/recording_fixtures.h"
#include "common/test_files.h"

namespace tessel {
namespace {

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// Runs "info <path> --json" and reads its output back; fails the test when the output
// is not one JSON object (an empty object then) or the status is not 0.
nlohmann::json InfoJson(const std::string& path) {
  int status = -1;
  const std::string output = test::RunCli("info " + Quoted(path) + " --json", status);
  EXPECT_EQ(status, 0) << output;
  const auto json = nlohmann::json::parse(output, nullptr, false);
  EXPECT_TRUE(json.is_object()) << output;
  return json.is_object() ? json : nlohmann::json::object();
}

void ExpectJsonMatchesBytes(const nlohmann::json& json, const std::vector<std::uint8_t>& bytes) {
  const test::NaiveWalk walk = test::WalkPacketLengths(bytes);
  EXPECT_EQ(json.at("size"), bytes.size());
  EXPECT_EQ(json.at("packets"), walk.packets);
  ASSERT_EQ(json.at("types").size(), 13U);
  std::vector<std::string> labels;
  for (const auto& row : json.at("types")) labels.push_back(row.at("label"));
  for (const auto& row : json.at("types")) {
    EXPECT_EQ(row.at("count"), test::ExpectedRowCount(walk, labels, row.at("label")))
        << row.at("label");
  }
  const auto channels = test::EnabledChannelsInText(bytes);
  ASSERT_EQ(json.at("channels").size(), channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const auto& c = json.at("channels").at(i);
    EXPECT_EQ(c.at("track"), channels[i].track) << i;
    EXPECT_EQ(c.at("type"), channels[i].type) << i;
    EXPECT_EQ(c.at("source"), channels[i].source) << i;
  }
}

TEST(InfoCli, SampleRecordingsAsJson) {
  if (!test::RecordingsAvailable()) GTEST_SKIP() << "sample recordings not found";
  for (const char* name : {"discrete.c10", "ethernet.c10", "event.c10", "sample.c10"}) {
    SCOPED_TRACE(name);
    const auto json = InfoJson(test::RecordingPath(name));
    ExpectJsonMatchesBytes(json, test::ReadWholeFile(test::RecordingPath(name)));
    EXPECT_EQ(json.at("pcm_formats"), nlohmann::json::array());
  }
  // Month-and-year time: 17 October 2018 is day 290.
  const auto ethernet = InfoJson(test::RecordingPath("ethernet.c10"));
  EXPECT_EQ(ethernet.at("irig_time_text"), "290:22:19:26.000000");
  EXPECT_EQ(ethernet.at("end").at("reason"), "packet_cut");
}

TEST(InfoCli, SampleRecordingAsText) {
  if (!test::RecordingsAvailable()) GTEST_SKIP() << "sample recordings not found";
  int status = -1;
  const std::string text =
      test::RunCli("info " + Quoted(test::RecordingPath("sample.c10")), status);
  EXPECT_EQ(status, 0);
  for (const char* part : {"Num Ch 10 Pkts  99\n", "Data type             Pkt Cnt     Ch ID  TOY",
                           "0x40 MPEG-2 Video F0  0x00000039  13",
                           "0x09 PCM F1           -----       -----  -----                -----\n",
                           "13    VIDIN      13     VCR40-1-1", "20    VIDIN      20     VCR40-2-4",
                           "the file ends inside a packet", "PCM formats (0)\n"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n--- in ---\n" << text;
  }
}

TEST(InfoCli, SyntheticRecordingWithPcmFormats) {
  test::TempDir dir;
  const auto bytes = test::SyntheticPcmRecording();
  test::WriteWholeFile(dir.File("synth.c10"), bytes);
  const auto json = InfoJson(dir.File("synth.c10"));
  ExpectJsonMatchesBytes(json, bytes);
  EXPECT_NEAR(json.at("irig_time").get<double>(), test::kSyntheticIrigTime, 1e-6);
  ASSERT_EQ(json.at("pcm_formats").size(), 2U);
  const auto& good = json.at("pcm_formats").at(0);
  EXPECT_EQ(good.at("link"), "FMT1");
  EXPECT_EQ(good.at("channel"), 3);
  EXPECT_EQ(good.at("words_per_frame"), 21);
  EXPECT_EQ(good.at("fsp"), "111110101111001100100000");
  EXPECT_EQ(good.at("sync_method"), "SFID");
  EXPECT_EQ(good.at("valid"), true);
  const auto& bad = json.at("pcm_formats").at(1);
  EXPECT_EQ(bad.at("valid"), false);
  EXPECT_EQ(bad.at("message"), "Too Many Subframes, Max is 1024");
}

// A recording from "tessel-cli synth": the command line's two halves agree.
TEST(InfoCli, RecordingWrittenBySynth) {
  test::TempDir dir;
  int status = -1;
  const std::string written = test::RunCli(
      "synth " + Quoted(dir.File("synth.c10")) +
          " --duration 1.5 --streams 2 --words 48 --wordlen 12 --subframes 16 --video 1",
      status);
  ASSERT_EQ(status, 0) << written;
  const auto json = InfoJson(dir.File("synth.c10"));
  ExpectJsonMatchesBytes(json, test::ReadWholeFile(dir.File("synth.c10")));
  EXPECT_EQ(json.at("end").at("reason"), "complete");
  ASSERT_EQ(json.at("pcm_formats").size(), 2U);
  for (const auto& format : json.at("pcm_formats")) {
    EXPECT_EQ(format.at("words_per_frame"), 48);
    EXPECT_EQ(format.at("common_word_length"), 12);
    EXPECT_EQ(format.at("subframes"), 16);
    EXPECT_EQ(format.at("valid"), true) << format.at("message");
  }
}

// Exit status: non-zero when the recording cannot be opened or is not a Chapter 10
// recording; a damaged one is reported with status 0.
TEST(InfoCli, ExitStatus) {
  test::TempDir dir;
  test::WriteWholeFile(dir.File("garbage.c10"), {0x25, 0xEB, 0x01, 0x00, 0x05, 0, 0, 0, 9});
  // A recording whose last packet is cut inside its header.
  std::vector<std::uint8_t> cut;
  SynthOptions options;
  options.duration_seconds = 0.2;
  ASSERT_TRUE(GenerateSyntheticRecording(options, cut).ok);
  cut.resize(cut.size() + 10, 0x25);
  test::WriteWholeFile(dir.File("cut.c10"), cut);
  test::WriteWholeFile(dir.File("empty.c10"), {});
  struct Case {
    std::string arguments;
    bool fails;
    std::string says;
  };
  const Case cases[] = {
      {"info " + Quoted(dir.File("cut.c10")), false, "the file ends inside a packet header"},
      {"info " + Quoted(dir.File("garbage.c10")), true,
       "tessel-cli info: not a Chapter 10 recording: " + dir.File("garbage.c10") +
           ": shorter than a packet header"},
      {"info " + Quoted(dir.File("empty.c10")) + " --json", true, "\"exit\": 1"},
      {"info " + Quoted(dir.File("missing.c10")), true,
       "cannot open " /* the path and the system's reason follow */},
      {"info " + Quoted(dir.path().string()) + " --json", true, "Is a directory"},
      {"info", true, "REC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    int status = -1;
    const std::string output = test::RunCli(c.arguments, status);
    EXPECT_EQ(status != 0, c.fails) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

// --dump writes the first packet's and the TMATS dumps to Tessel.Log in the current
// directory; without it no log is written.
TEST(InfoCli, DumpWritesTheLogInTheCurrentDirectory) {
  for (const bool dump : {false, true}) {
    SCOPED_TRACE(dump);
    test::TempDir dir;
    test::ScopedCurrentDirectory current(dir.path());
    test::WriteWholeFile(dir.File("synth.c10"), test::SyntheticPcmRecording());
    int status = -1;
    const std::string output =
        test::RunCli("info synth.c10 --json" + std::string(dump ? " --dump" : ""), status);
    EXPECT_EQ(status, 0) << output;
    const bool logged = std::filesystem::exists(dir.path() / "Tessel.Log");
    EXPECT_EQ(logged, dump);
    if (!logged) continue;
    const std::string log = test::ReadTextFile(dir.File("Tessel.Log"));
    for (const char* part : {"PROGRAM START", "Packet Header ---", "TMATS LINE INFO",
                             "TMATS RECORDER INFO", "TMATS PCM INFO", "MF5 - BinaryFsp = "}) {
      EXPECT_NE(log.find(part), std::string::npos) << part;
    }
  }
}

}  // namespace
}  // namespace tessel
