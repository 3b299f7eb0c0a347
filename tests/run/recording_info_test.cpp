// The recording summary: counts, channels and time against independent readings of
// the sample recordings, the PCM formats of a synthetic recording, damaged recordings,
// the dialog's cell texts, the JSON form and the first-packet dumps.
#include "run/recording_info.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ch10/synthetic.h"
#include "common/log_session.h"
#include "common/recording_fixtures.h"
#include "common/test_files.h"
#include "tmats/tmats_p_group.h"

namespace tessel {
namespace {

const char* const kSamples[] = {"discrete.c10", "ethernet.c10", "event.c10", "sample.c10"};

std::vector<std::string> Labels(const RecordingInfo& info) {
  std::vector<std::string> labels;
  for (const RecordingTypeInfo& row : info.types) labels.push_back(row.label);
  return labels;
}

// The summary's counts, walk end and channels agree with the naive readings.
void ExpectMatchesBytes(const RecordingInfo& info, const std::vector<std::uint8_t>& bytes) {
  const test::NaiveWalk walk = test::WalkPacketLengths(bytes);
  EXPECT_EQ(info.size, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(info.packets, walk.packets);
  const auto labels = Labels(info);
  std::int64_t total = 0;
  for (const RecordingTypeInfo& row : info.types) {
    EXPECT_EQ(row.count, test::ExpectedRowCount(walk, labels, row.label)) << row.label;
    total += row.count;
  }
  EXPECT_EQ(total, walk.packets);
  const auto time_packets = walk.per_type.find(0x11);
  EXPECT_EQ(info.time_packets, time_packets == walk.per_type.end() ? 0 : time_packets->second);
  EXPECT_EQ(info.end.offset, walk.end_offset);
  EXPECT_EQ(info.end.reason == RecordingEnd::Complete,
            walk.end_offset == static_cast<std::int64_t>(bytes.size()));

  const auto channels = test::EnabledChannelsInText(bytes);
  ASSERT_EQ(info.channels.size(), channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(info.channels[i].track, channels[i].track);
    EXPECT_EQ(info.channels[i].type, channels[i].type);
    EXPECT_EQ(info.channels[i].source, channels[i].source);
    EXPECT_TRUE(info.channels[i].enabled);
  }
}

TEST(RecordingInfo, SampleRecordingsAgreeWithAnIndependentWalk) {
  if (!test::RecordingsAvailable()) GTEST_SKIP() << "sample recordings not found";
  for (const char* name : kSamples) {
    SCOPED_TRACE(name);
    RecordingInfo info;
    ASSERT_TRUE(FillRecordingInfo(test::RecordingPath(name), info));
    EXPECT_TRUE(info.opened);
    EXPECT_EQ(info.tmats_status, TmatsRecordStatus::Whole);
    EXPECT_EQ(info.first_packet_type, 0x01);
    EXPECT_FALSE(info.channels_assumed);
    EXPECT_TRUE(info.pcm_formats.empty());
    ExpectMatchesBytes(info, test::ReadWholeFile(test::RecordingPath(name)));
  }
}

TEST(RecordingInfo, SampleRecordingDetails) {
  if (!test::RecordingsAvailable()) GTEST_SKIP() << "sample recordings not found";
  RecordingInfo sample;
  ASSERT_TRUE(FillRecordingInfo(test::RecordingPath("sample.c10"), sample));
  // Eight video channels on tracks 13 to 20.
  std::vector<std::int32_t> video_tracks;
  for (const RecordingChannelInfo& c : sample.channels) {
    if (c.type == "VIDIN") video_tracks.push_back(c.track);
  }
  EXPECT_EQ(video_tracks, (std::vector<std::int32_t>{13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(sample.recorder_manufacturer, "Heim");
  EXPECT_EQ(sample.end.reason, RecordingEnd::PacketCut);

  // The Ethernet sample's time packets use the month-and-year form: 17 October 2018 is
  // day 290; its five packets run from 22:19:22 to 22:19:26.
  RecordingInfo ethernet;
  ASSERT_TRUE(FillRecordingInfo(test::RecordingPath("ethernet.c10"), ethernet));
  EXPECT_EQ(ethernet.time_packets, 5);
  EXPECT_DOUBLE_EQ(ethernet.irig_time, 290 * 86400.0 + 22 * 3600.0 + 19 * 60.0 + 26.0);

  RecordingInfo discrete;
  ASSERT_TRUE(FillRecordingInfo(test::RecordingPath("discrete.c10"), discrete));
  EXPECT_EQ(discrete.end.reason, RecordingEnd::Complete);
}

TEST(RecordingInfo, SyntheticRecordingWithPcmFormats) {
  test::TempDir dir;
  const auto bytes = test::SyntheticPcmRecording();
  test::WriteWholeFile(dir.File("synth.c10"), bytes);
  RecordingInfo info;
  ASSERT_TRUE(FillRecordingInfo(dir.File("synth.c10"), info));
  ExpectMatchesBytes(info, bytes);

  EXPECT_EQ(info.end.reason, RecordingEnd::PacketCut);
  EXPECT_EQ(info.time_packets, 2);
  EXPECT_NEAR(info.irig_time, test::kSyntheticIrigTime, 1e-6);  // day 366 of 2020
  const RecordingTypeInfo& pcm = info.types[2];
  EXPECT_EQ(pcm.count, 4);
  EXPECT_EQ(pcm.channel, 4U);
  EXPECT_DOUBLE_EQ(pcm.last_time, 1.04);
  EXPECT_NEAR(pcm.interval, 0.01, 1e-9);
  EXPECT_EQ(info.recorder_model, "Builder");

  ASSERT_EQ(info.pcm_formats.size(), 2U);
  const RecordingPcmFormatInfo& good = info.pcm_formats[0];
  EXPECT_EQ(good.group, 1);
  EXPECT_EQ(good.link, "FMT1");
  EXPECT_EQ(good.channel, 3);
  EXPECT_EQ(good.words_per_frame, 21);  // 20 words, the 24-bit pattern taking two
  EXPECT_EQ(good.common_word_length, 16);
  EXPECT_EQ(good.fsp, "111110101111001100100000");
  EXPECT_EQ(good.fsp_radix, "BINARY");
  EXPECT_EQ(good.fsp_length, 24);
  EXPECT_EQ(good.subframes, 4);
  EXPECT_EQ(good.sync_method, "SFID");
  EXPECT_EQ(good.sfid_word, 3);
  EXPECT_EQ(good.sfid_start_bit, 7);
  EXPECT_EQ(good.first_frame, 0);
  EXPECT_EQ(good.last_frame, 3);
  EXPECT_EQ(good.frames_per_interrupt, 4);
  EXPECT_EQ(good.bit_rate, 500000);
  EXPECT_TRUE(good.valid);
  EXPECT_EQ(good.message, "");

  const RecordingPcmFormatInfo& bad = info.pcm_formats[1];
  EXPECT_EQ(bad.link, "FMT2");
  EXPECT_EQ(bad.channel, 4);
  EXPECT_EQ(bad.subframes, 2000);
  EXPECT_FALSE(bad.valid);
  EXPECT_EQ(bad.error_code, 12);
  EXPECT_EQ(bad.message, "Too Many Subframes, Max is 1024");
}

// The generator's recordings: what it reports writing is what the summary finds, and
// the P groups it writes derive the decom setups of its streams.
TEST(RecordingInfo, GeneratedRecordingsMatchWhatTheGeneratorWrote) {
  SynthOptions options;
  options.duration_seconds = 2.5;
  options.start_day = 366;
  options.start_seconds = 3600.0;
  SynthPcmStream narrow;
  narrow.bit_rate = 200'000;
  narrow.words_per_frame = 40;
  narrow.word_length = 10;
  narrow.subframes = 8;
  narrow.pattern = 0xEB90;
  narrow.pattern_length = 16;
  narrow.packing = SynthPacking::Packed;
  SynthPcmStream single;
  single.channel_id = 9;
  single.subframes = 1;
  single.words_per_frame = 64;
  single.pattern_length = 24;
  single.pattern = 0xFAF320;
  options.pcm = {SynthPcmStream{}, narrow, single};
  options.video = {SynthVideoStream{}};

  std::vector<std::uint8_t> bytes;
  const SynthResult written = GenerateSyntheticRecording(options, bytes);
  ASSERT_TRUE(written.ok) << written.error;
  test::TempDir dir;
  test::WriteWholeFile(dir.File("generated.c10"), bytes);
  RecordingInfo info;
  ASSERT_TRUE(FillRecordingInfo(dir.File("generated.c10"), info));
  ExpectMatchesBytes(info, bytes);

  EXPECT_EQ(info.end.reason, RecordingEnd::Complete);
  EXPECT_EQ(info.packets, written.packets);
  EXPECT_EQ(info.time_packets, written.time_packets);
  std::int64_t pcm_packets = 0;
  for (const SynthStreamReport& stream : written.streams) {
    if (!stream.video) pcm_packets += stream.packets;
  }
  EXPECT_EQ(info.types[2].count, pcm_packets);
  // The last time packet: two seconds after the first.
  EXPECT_NEAR(info.irig_time, 366 * 86400.0 + 3602.0, 1e-6);

  ASSERT_EQ(info.pcm_formats.size(), options.pcm.size());
  for (std::size_t i = 0; i < options.pcm.size(); ++i) {
    SCOPED_TRACE(i);
    const SynthPcmStream& stream = options.pcm[i];
    const RecordingPcmFormatInfo& format = info.pcm_formats[i];
    EXPECT_EQ(format.channel, written.streams[i].channel_id);
    EXPECT_EQ(format.words_per_frame, stream.words_per_frame);
    EXPECT_EQ(format.common_word_length, stream.word_length);
    EXPECT_EQ(format.fsp_length, stream.pattern_length);
    EXPECT_EQ(format.subframes, stream.subframes);
    EXPECT_EQ(format.bit_rate, stream.bit_rate);
    EXPECT_TRUE(format.valid) << format.message;
  }
}

// Validation corrects a setup in place; the summary must leave the P group's as it is.
TEST(RecordingInfo, PcmFormatIsValidatedOnACopy) {
  pgroupstruct group;
  group.MultiplexNum = 7;
  group.DataLinkName = "FMT7";
  group.UseSfidSyncMethod = false;  // validation sets one subframe for such a setup
  group.NumSubframes = 4;
  test::Report(DerivePDecomSetup(group));
  ASSERT_EQ(group.DecomSetup->NumSubframes, 4);
  const RecordingPcmFormatInfo info = PcmFormatInfoOf(group);
  EXPECT_EQ(group.DecomSetup->NumSubframes, 4);
  EXPECT_EQ(info.subframes, 4);
  EXPECT_EQ(info.sync_method, "NONE");
  EXPECT_EQ(info.group, 7);
  EXPECT_EQ(info.link, "FMT7");
}

// A format that gives no minor frame says why, and what a format reads otherwise than
// its TMATS says is noted: in the text, and in the JSON only where there is something.
TEST(RecordingInfo, RefusedAndNotedFormatsSaySo) {
  std::string tmats =
      "R-1\\N:3;\n"
      "R-1\\CHE-1:T;\nR-1\\TK1-1:4;\nR-1\\CDT-1:PCMIN;\nR-1\\PDLN-1:A;\n"
      "R-1\\CHE-2:T;\nR-1\\TK1-2:5;\nR-1\\CDT-2:PCMIN;\nR-1\\PDLN-2:B;\n"
      "R-1\\CHE-3:T;\nR-1\\TK1-3:6;\nR-1\\CDT-3:PCMIN;\nR-1\\PDLN-3:C;\n";
  const std::string format =
      "\\D2:1000000;\nP-x\\F1:16;\nP-x\\MF\\N:1;\nP-x\\MF4:16;\nP-x\\MF5:1110101110010000;\n"
      "P-x\\ISF\\N:0;\n";
  for (const char* group : {"1", "2", "3"}) {
    std::string lines =
        "P-x\\DLN:" + std::string(1, static_cast<char>('A' + group[0] - '1')) + ";\nP-x" + format;
    for (std::size_t at = lines.find("P-x"); at != std::string::npos; at = lines.find("P-x"))
      lines.replace(at, 3, std::string("P-") + group);
    tmats += lines;
  }
  tmats += "P-1\\MF1:0;\nP-2\\MF1:17;\nP-2\\F1:24;\nP-3\\MF1:20;\n";
  test::TempDir dir;
  test::WriteWholeFile(dir.File("formats.c10"), test::BuildPacket(test::SetupPacket(tmats)));
  RecordingInfo info;
  ASSERT_TRUE(FillRecordingInfo(dir.File("formats.c10"), info));
  ASSERT_EQ(info.pcm_formats.size(), 3U);
  const std::string refused =
      "MF1 0: a minor frame holds its sync pattern and at least one more word";
  const std::string split =
      "F1 24: each of the 16 words after the sync pattern is read as 2 decom words (16 + 8 "
      "bits), the 16-bit sync pattern as 1 (16 bits)";
  EXPECT_EQ(info.pcm_formats[0].refused, refused);
  EXPECT_EQ(info.pcm_formats[1].notes, std::vector<std::string>{split});
  EXPECT_EQ(info.pcm_formats[1].words_per_frame, 33);
  EXPECT_TRUE(info.pcm_formats[2].refused.empty());
  EXPECT_TRUE(info.pcm_formats[2].notes.empty());

  const std::string text = RecordingInfoText(info);
  EXPECT_NE(text.find("P-1  link A  channel 4\n  REFUSED: " + refused + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("P-2  link B  channel 5\n  Note: " + split + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("P-3  link C  channel 6\n  Words per frame"), std::string::npos) << text;

  const auto json = nlohmann::json::parse(RecordingInfoJson(info));
  const auto& formats = json.at("pcm_formats");
  ASSERT_EQ(formats.size(), 3U);
  EXPECT_EQ(formats[0].at("refused"), refused);
  EXPECT_FALSE(formats[0].contains("notes"));
  EXPECT_FALSE(formats[1].contains("refused"));
  EXPECT_EQ(formats[1].at("notes"), nlohmann::json::array({split}));
  EXPECT_FALSE(formats[2].contains("refused"));
  EXPECT_FALSE(formats[2].contains("notes"));
}

// Damaged and hostile recordings give a summary up to the damage, never a failure.
TEST(RecordingInfo, DamagedRecordingsSayWhereTheWalkStopped) {
  const std::vector<std::uint8_t> setup = test::BuildPacket(test::SetupPacket("R-1\\N:0;"));
  auto with = [&](std::vector<std::uint8_t> tail) {
    std::vector<std::uint8_t> bytes = setup;
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  test::PacketParts tiny = test::PcmPacket(3, 0);
  tiny.packet_length = 10;
  test::PacketParts huge = test::PcmPacket(3, 0);
  huge.packet_length = 24 + (1U << 20) + 4;
  const auto time = test::BuildPacket(test::TimePacket(0, 0, test::TimePayload(1, 2, 3, 4, 5)));

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    RecordingEnd reason;
    std::int64_t packets;
    std::int64_t offset;
    TmatsRecordStatus tmats;
    std::int64_t skipped = 0;  // bytes the walk searched past
  };
  const std::int64_t after_setup = static_cast<std::int64_t>(setup.size());
  const auto tiny_size = static_cast<std::int64_t>(test::BuildPacket(tiny).size());
  const auto huge_size = static_cast<std::int64_t>(test::BuildPacket(huge).size());
  const Case cases[] = {
      {"empty file", {}, RecordingEnd::Complete, 0, 0, TmatsRecordStatus::NoPacket},
      {"part of a header",
       {0x25, 0xEB, 1, 0},
       RecordingEnd::HeaderCut,
       0,
       0,
       TmatsRecordStatus::NoPacket},
      {"whole", setup, RecordingEnd::Complete, 1, after_setup, TmatsRecordStatus::Whole},
      {"header cut", with({0x25, 0xEB, 3}), RecordingEnd::HeaderCut, 1, after_setup,
       TmatsRecordStatus::Whole},
      {"packet cut", with({time.begin(), time.end() - 1}), RecordingEnd::PacketCut, 1, after_setup,
       TmatsRecordStatus::Whole},
      {"length below the header", with(test::BuildPacket(tiny)), RecordingEnd::Complete, 1,
       after_setup + tiny_size, TmatsRecordStatus::Whole, tiny_size},
      {"oversized body", with(test::BuildPacket(huge)), RecordingEnd::Complete, 1,
       after_setup + huge_size, TmatsRecordStatus::Whole, huge_size},
      {"first packet cut",
       {setup.begin(), setup.end() - 3},
       RecordingEnd::PacketCut,
       0,
       0,
       TmatsRecordStatus::Short},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteWholeFile(dir.File("damaged.c10"), c.bytes);
    RecordingInfo info;
    ASSERT_TRUE(FillRecordingInfo(dir.File("damaged.c10"), info));
    EXPECT_EQ(info.end.reason, c.reason);
    EXPECT_EQ(info.packets, c.packets);
    EXPECT_EQ(info.end.offset, c.offset);
    EXPECT_EQ(info.tmats_status, c.tmats);
    EXPECT_EQ(info.damage.bytes_skipped, c.skipped);
    EXPECT_FALSE(RecordingEndText(info.end).empty());
    const std::string json = RecordingInfoJson(info);
    ASSERT_TRUE(nlohmann::json::accept(json)) << json;
    EXPECT_EQ(nlohmann::json::parse(json).at("damage").at("bytes_skipped"), c.skipped);
    const std::string text = RecordingInfoText(info);
    const std::size_t line = text.find("\nDamage ");
    ASSERT_NE(line, std::string::npos) << text;
    const std::string damage = text.substr(line + 1, text.find('\n', line + 1) - line - 1);
    EXPECT_TRUE(damage.ends_with(c.skipped > 0 ? "skipped " + std::to_string(c.skipped) +
                                                     " bytes in 1 place"
                                               : " none"))
        << damage;
  }
}

TEST(RecordingInfo, RecordingThatCannotBeOpened) {
  test::TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {dir.File("missing.c10"), "No such file"},
      {dir.path().string(), "directory"},
  };
  for (const auto& [path, reason] : cases) {
    RecordingInfo info;
    EXPECT_FALSE(FillRecordingInfo(path, info));
    EXPECT_FALSE(info.opened);
    EXPECT_NE(info.open_error.find("cannot open " + path), std::string::npos) << info.open_error;
    EXPECT_NE(info.open_error.find(reason), std::string::npos) << info.open_error;
  }
}

// TMATS texts are the recorder's: control characters and bytes that are not UTF-8
// reach neither the terminal nor the JSON raw; in the JSON such a byte reads U+FFFD.
TEST(RecordingInfo, HostileTmatsTextsAreEscaped) {
  const std::string source = "\x1B[31mRED\"\\\xFF";
  const std::string text =
      "R-1\\N:1;\nR-1\\CHE-1:T;\nR-1\\TK1-1:5;\nR-1\\CDT-1:PCMIN;\nR-1\\DSI-1:" + source + ";\n";
  test::PacketParts first = test::SetupPacket(text);
  first.data_type = 0x00;  // not even a setup record
  test::TempDir dir;
  test::WriteWholeFile(dir.File("hostile.c10"), test::BuildPacket(first));
  RecordingInfo info;
  ASSERT_TRUE(FillRecordingInfo(dir.File("hostile.c10"), info));
  EXPECT_EQ(info.first_packet_type, 0x00);
  ASSERT_EQ(info.channels.size(), 1U);
  EXPECT_EQ(info.channels[0].source, source);

  const std::string shown = RecordingInfoText(info);
  EXPECT_EQ(shown.find('\x1B'), std::string::npos);
  EXPECT_NE(shown.find("\\x1B[31mRED"), std::string::npos);

  const auto json = nlohmann::json::parse(RecordingInfoJson(info));
  EXPECT_EQ(json.at("channels").at(0).at("source"), "\x1B[31mRED\"\\\xEF\xBF\xBD");
}

TEST(RecordingInfo, StatisticsCellsAsTheProgressDialogShowsThem) {
  RecordingTypeInfo row;
  row.label = "0x40 MPEG-2 Video F0";
  EXPECT_EQ(TypeRowTexts(row), (std::array<std::string, 4>{"-----", "-----", "-----", "-----"}));
  row.count = 26;
  row.channel = 13;
  row.last_time = 86400.0 + 3600.0 + 60.5;
  row.interval = 0.026644;
  EXPECT_EQ(TypeRowTexts(row),
            (std::array<std::string, 4>{"0x0000001A", "13", "001:01:01:00.500000", "0.026644"}));
}

TEST(RecordingInfo, JsonHasEveryKeyWithItsType) {
  test::TempDir dir;
  test::WriteWholeFile(dir.File("synth.c10"), test::SyntheticPcmRecording());
  RecordingInfo info;
  ASSERT_TRUE(FillRecordingInfo(dir.File("synth.c10"), info));
  const auto json = nlohmann::json::parse(RecordingInfoJson(info));
  // Each key with the type name nlohmann gives its value ("number", "string", ...).
  using Keys = std::vector<std::pair<std::string, std::string>>;
  auto expect_keys = [](const nlohmann::json& object, const Keys& keys) {
    ASSERT_TRUE(object.is_object());
    for (const auto& [key, type] : keys) {
      ASSERT_TRUE(object.contains(key)) << key;
      EXPECT_EQ(object.at(key).type_name(), type) << key;
    }
  };
  expect_keys(json, {{"size", "number"},
                     {"packets", "number"},
                     {"types", "array"},
                     {"irig_time", "number"},
                     {"channels", "array"},
                     {"pcm_formats", "array"},
                     {"end", "object"},
                     {"tmats", "object"}});
  EXPECT_EQ(json.at("packets"), 7);
  EXPECT_NEAR(json.at("irig_time").get<double>(), test::kSyntheticIrigTime, 1e-6);
  EXPECT_EQ(json.at("irig_time_text"), "366:12:34:56.780000");
  EXPECT_EQ(json.at("end").at("reason"), "packet_cut");

  ASSERT_EQ(json.at("types").size(), 13U);
  for (const auto& row : json.at("types")) {
    expect_keys(row, {{"label", "string"},
                      {"count", "number"},
                      {"channel", "number"},
                      {"last_time", "number"},
                      {"interval", "number"}});
  }
  EXPECT_EQ(json.at("types").at(2).at("label"), "0x09 PCM F1");
  EXPECT_EQ(json.at("types").at(2).at("count"), 4);

  ASSERT_EQ(json.at("channels").size(), 3U);
  for (const auto& channel : json.at("channels")) {
    expect_keys(channel,
                {{"track", "number"}, {"type", "string"}, {"source", "string"}, {"link", "string"}});
  }
  EXPECT_EQ(json.at("channels").at(1).at("type"), "PCMIN");
  EXPECT_EQ(json.at("channels").at(1).at("link"), "LINK-A");

  ASSERT_EQ(json.at("pcm_formats").size(), 2U);
  const Keys format_keys = {{"group", "number"},
                            {"link", "string"},
                            {"channel", "number"},
                            {"words_per_frame", "number"},
                            {"common_word_length", "number"},
                            {"fsp", "string"},
                            {"fsp_radix", "string"},
                            {"fsp_length", "number"},
                            {"subframes", "number"},
                            {"sync_method", "string"},
                            {"sfid_word", "number"},
                            {"sfid_start_bit", "number"},
                            {"first_frame", "number"},
                            {"last_frame", "number"},
                            {"frames_per_interrupt", "number"},
                            {"bit_rate", "number"},
                            {"valid", "boolean"},
                            {"message", "string"}};
  for (const auto& format : json.at("pcm_formats")) expect_keys(format, format_keys);
  EXPECT_EQ(json.at("pcm_formats").at(0).at("valid"), true);
  EXPECT_EQ(json.at("pcm_formats").at(1).at("valid"), false);
}

TEST(RecordingInfo, TextShowsTheDialogLabelsAndTheFormats) {
  test::TempDir dir;
  test::WriteWholeFile(dir.File("synth.c10"), test::SyntheticPcmRecording());
  RecordingInfo info;
  ASSERT_TRUE(FillRecordingInfo(dir.File("synth.c10"), info));
  const std::string text = RecordingInfoText(info);
  for (const char* part :
       {"Num Ch 10 Pkts  7\n", "IRIG Time       366:12:34:56.780000 (last of 2 time packets)",
        "0x09 PCM F1           0x00000004  4      000:00:00:01.040000  0.010000\n",
        "0x40 MPEG-2 Video F0  -----       -----  -----                -----\n",
        "2     PCMIN      3      TM-A         LINK-A  YES\n", "PCM formats (2)\n",
        "P-1  link FMT1  channel 3\n",
        "  Frame sync pattern    111110101111001100100000 (BINARY, 24 bits)\n",
        "  Validation            OK\n",
        "  Validation            ERROR 12: Too Many Subframes, Max is 1024\n"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n--- in ---\n" << text;
  }
}

TEST(RecordingInfo, ProgressIsReportedAndCanStopTheWalk) {
  test::RecordingBuilder recording;
  recording.Add(test::SetupPacket("R-1\\N:0;"));
  for (int i = 0; i < 449; ++i) recording.Add(test::PcmPacket(3, 0));
  test::TempDir dir;
  test::WriteWholeFile(dir.File("long.c10"), recording.bytes());

  std::vector<double> seen;
  RecordingInfoOptions options;
  options.progress = [&](double percent) {
    seen.push_back(percent);
    return true;
  };
  RecordingInfo info;
  ASSERT_TRUE(FillRecordingInfo(dir.File("long.c10"), info, options));
  EXPECT_EQ(seen.size(), 2U);  // after packets 200 and 400
  EXPECT_EQ(info.packets, 450);
  EXPECT_EQ(info.end.reason, RecordingEnd::Complete);

  options.progress = [](double) { return false; };
  ASSERT_TRUE(FillRecordingInfo(dir.File("long.c10"), info, options));
  EXPECT_EQ(info.packets, 200);
  EXPECT_EQ(info.end.reason, RecordingEnd::Stopped);
}

TEST(RecordingInfo, DumpWritesTheFirstPacketAndTmatsDumpsToTheLog) {
  for (const bool dump : {false, true}) {
    SCOPED_TRACE(dump);
    test::LogSession log;
    test::WriteWholeFile(log.dir().File("synth.c10"), test::SyntheticPcmRecording());
    RecordingInfoOptions options;
    options.dump = dump;
    options.op = &log.op();
    RecordingInfo info;
    ASSERT_TRUE(FillRecordingInfo(log.dir().File("synth.c10"), info, options));
    const std::string text = log.Text();
    for (const char* part : {"Packet Header ---", "Channel Specific Data", "TMATS LINE INFO",
                             "TMATS RECORDER INFO", "TMATS PCM INFO"}) {
      EXPECT_EQ(text.find(part) != std::string::npos, dump) << part;
    }
  }
}

}  // namespace
}  // namespace tessel
