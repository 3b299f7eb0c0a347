// The road without a screen: request texts, default channels, and the road from a
// recording to the setup files.
#include "app/convert_request.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/app_fixture.h"
#include "common/test_files.h"
#include "pdbase/pdbase.h"
#include "pdbase/pdbase_ascii.h"
#include "pdbase/pdbase_generate.h"
#include "setup/ddbase_file.h"
#include "tmats/tmats_vocabulary.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::AppTest;

TEST(ConvertRequestTexts, ChannelsFilesAndSettings) {
  ConvertChannel channel;
  EXPECT_EQ(ParseConvertChannel("13", channel), "");
  EXPECT_EQ(channel.channel_id, 13);
  EXPECT_FALSE(channel.video);
  EXPECT_EQ(ParseConvertChannel("14:video", channel), "");
  EXPECT_TRUE(channel.video);
  EXPECT_EQ(ParseConvertChannel("15:PCM", channel), "");
  EXPECT_FALSE(channel.video);
  for (const char* bad : {"", "x", "-1", "65536", "13:audio", ":video", "1 3"}) {
    EXPECT_NE(ParseConvertChannel(bad, channel), "") << bad;
  }
  EXPECT_EQ(channel.channel_id, 15);

  StreamFile file;
  EXPECT_EQ(ParseStreamFile("2=/lib/ENGINE.PDB", file), "");
  EXPECT_EQ(file.stream, 2);
  EXPECT_EQ(file.path, "/lib/ENGINE.PDB");
  for (const char* bad : {"9=x", "0=x", "2=", "x=y", "2"}) {
    EXPECT_NE(ParseStreamFile(bad, file), "") << bad;
  }

  StreamSetting setting;
  EXPECT_EQ(ParseStreamSetting("1:words=256", setting), "");
  EXPECT_EQ(setting.stream, 1);
  EXPECT_EQ(setting.field, "words");
  EXPECT_EQ(setting.value, "256");
  EXPECT_EQ(ParseStreamSetting("8:fsp=EB90", setting), "");
  for (const char* bad :
       {"1:wordz=3", "0:words=3", "9:words=3", "1words=3", "1:words", "x:words=3"}) {
    EXPECT_NE(ParseStreamSetting(bad, setting), "") << bad;
  }
  EXPECT_NE(DecomFieldsHelp().find("frames-per-interrupt"), std::string::npos);
}

TEST(DefaultConvertChannels, EveryPcmAndVideoChannelUpToEight) {
  RGroupTable table;
  for (int i = 0; i < 12; ++i) {
    rgroupstruct channel;
    channel.TrackNumChannelId = 100 + i;
    channel.ChannelDataType =
        i % 3 == 0 ? kTmatsChannelAnalog : (i % 3 == 1 ? kTmatsChannelPcm : kTmatsChannelVideo);
    table.channels.push_back(channel);
  }
  const std::vector<ConvertChannel> channels = DefaultConvertChannels(table);
  ASSERT_EQ(channels.size(), 8u);
  EXPECT_EQ(channels[0].channel_id, 101);
  EXPECT_FALSE(channels[0].video);
  EXPECT_EQ(channels[1].channel_id, 102);
  EXPECT_TRUE(channels[1].video);
  EXPECT_EQ(channels[7].channel_id, 111);
}

class RoadTest : public AppTest {
 protected:
  RoadTest() {
    request.recording = WriteRecording();
    out = log.dir().path() / "out";
    fs::create_directory(out);
    request.project = (out / "run.prj").string();
  }
  ConvertSetupReport Run() { return SetUpConversion(*state, request); }
  ConvertRequest request;
  fs::path out;
};

TEST_F(RoadTest, DefaultChannelsAreSetUpAndWritten) {
  const ConvertSetupReport report = Run();
  EXPECT_TRUE(report.ok());
  EXPECT_TRUE(report.errors.empty());
  EXPECT_TRUE(report.setups_match);
  ASSERT_EQ(report.streams.size(), 3u);
  EXPECT_EQ(report.streams[0].channel_id, 2);
  EXPECT_EQ(report.streams[1].channel_id, 5);
  EXPECT_EQ(report.streams[2].channel_id, 10);
  EXPECT_TRUE(report.streams[2].video);
  EXPECT_EQ(report.files.files.size(), 11u);
  EXPECT_TRUE(fs::exists(out / "RUN_3.B72"));
  EXPECT_EQ(state->ProjectTitle, "RUN");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(RoadTest, ChannelTheRecordingLacksIsRefusedNamingTheOnesItHas) {
  request.channels = {{2, false}, {3, false}, {10, true}};
  const ConvertSetupReport report = Run();
  EXPECT_FALSE(report.ok());
  EXPECT_TRUE(report.refused);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0].rfind("channel 3 is not a PCM or video channel of the recording "
                                   "(it has 2 (PCM), ",
                                   0),
            0u)
      << report.errors[0];
  EXPECT_NE(report.errors[0].find("10 (video)"), std::string::npos) << report.errors[0];
  EXPECT_TRUE(report.files.files.empty());
  EXPECT_FALSE(fs::exists(out / "RUN.PRJ"));
}

TEST_F(RoadTest, SettingOutOfItsRangeIsRefusedSayingTheRange) {
  struct Case {
    StreamSetting setting;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{1, "words", "20000"}, "1:words=20000: out of range (words is 3..16383)"},
      {{1, "frames-per-interrupt", "0"},
       "1:frames-per-interrupt=0: out of range (frames-per-interrupt is 1..255)"},
      {{1, "fsp-bits", "65"}, "1:fsp-bits=65: out of range (fsp-bits is 3..64)"},
      {{1, "bit-rate", "x"}, "1:bit-rate=x: not a number (bit-rate is 10..25000000)"},
  };
  request.channels = {{2, false}};
  for (const Case& c : cases) {
    request.settings = {c.setting};
    const ConvertSetupReport report = Run();
    EXPECT_TRUE(report.refused) << c.error;
    ASSERT_EQ(report.errors.size(), 1u) << c.error;
    EXPECT_EQ(report.errors[0], c.error);
    EXPECT_TRUE(report.files.files.empty()) << c.error;
  }
}

TEST_F(RoadTest, SettingsRunTheDecomCommandsInOrder) {
  request.channels = {{2, false}, {5, false}};
  request.settings = {{1, "words", "16383"},       {1, "words", "300"},
                      {2, "fsp-position", "none"}, {2, "msb-first", "NO"},
                      {1, "gmode", "yes"},         {1, "bit-rate", "5e6"},
                      {2, "word-length", "12"},    {2, "fsp", "eb90"},
                      {2, "sfid-bit", "3"},        {2, "frames-per-interrupt", "1"}};
  const ConvertSetupReport report = Run();
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  const auto& config = state->config();
  const decomsetupstruct& first = config.PcmSetups[0].DecomSetup;
  const decomsetupstruct& second = config.PcmSetups[1].DecomSetup;
  EXPECT_EQ(first.WordsPerFrame, 300);
  EXPECT_EQ(first.bGMode, 1);
  EXPECT_EQ(first.BitRate, 5000000);
  EXPECT_EQ(config.Streams[1].RawData, 1);
  EXPECT_EQ(second.BitOrder, 1);
  EXPECT_EQ(second.CommonWordLength, 12);
  EXPECT_EQ(RecordText(second.FrmSyncPat), "EB90");
  EXPECT_EQ(second.SubFrameIdStartBitLsb, 3);
  EXPECT_EQ(second.FramesPerInterrupt, 1);
  // The written DDbase file holds the settings.
  pcmsetupinfo back;
  ResetPcmSetupInfo(back);
  ASSERT_TRUE(ReadDdbaseFile((out / "RUN_1.B72").string(), back.DecomSetup, back.SimSetup,
                             back.BitSyncSetup));
  EXPECT_EQ(back.DecomSetup.WordsPerFrame, 300);
  EXPECT_EQ(back.DecomSetup.BitRate, 5000000);
}

TEST_F(RoadTest, BadSettingsStopTheRoadBeforeAnyFileIsWritten) {
  const std::pair<StreamSetting, std::string> cases[] = {
      {{1, "fsp-position", "MIDDLE"}, "1:fsp-position=MIDDLE: not one of TRAILS|LEADS|NONE"},
      {{1, "word-length", "17"}, "1:word-length=17: not one of 3..16"},
      {{1, "words", "many"}, "1:words=many: not a number (words is 3..16383)"},
      {{1, "gmode", "maybe"}, "1:gmode=maybe: G mode is YES or NO"},
      {{4, "words", "10"}, "setting words: there is no stream 4 (3 set up)"},
  };
  for (const auto& [setting, message] : cases) {
    request.settings = {setting};
    const ConvertSetupReport report = Run();
    EXPECT_FALSE(report.ok());
    EXPECT_TRUE(report.refused) << message;
    ASSERT_EQ(report.errors.size(), 1u) << message;
    EXPECT_EQ(report.errors[0], message);
    EXPECT_TRUE(report.files.files.empty());
    EXPECT_TRUE(fs::is_empty(out)) << message;
  }
}

TEST_F(RoadTest, DdbaseAndPdbaseFilesAreTakenForTheirStreams) {
  pcmsetupinfo source;
  ResetPcmSetupInfo(source);
  source.DecomSetup.WordsPerFrame = 128;
  source.DecomSetup.WdArrayLength = 128;
  const std::string ddbase = log.dir().File("LIB.B72");
  ASSERT_TRUE(WriteDdbaseFile(ddbase, source));
  pdbaseclass database(0);
  GeneratePcmPdbase(source.DecomSetup, database);
  const std::string pdbase = log.dir().File("LIB.PDB");
  ASSERT_TRUE(WritePdbaseFiles(pdbase, database));

  request.channels = {{2, false}};
  request.ddbase_files = {{1, ddbase}};
  request.pdbase_files = {{1, pdbase}};
  const ConvertSetupReport report = Run();
  EXPECT_TRUE(report.ok());
  EXPECT_TRUE(report.setups_match);
  EXPECT_EQ(state->config().PcmSetups[0].DecomSetup.WordsPerFrame, 128);
  EXPECT_EQ(state->streams.pdbase(0).NumParams(), 128);
  // Existing files name the outputs.
  EXPECT_TRUE(fs::exists(out / "LIB.B72"));
  EXPECT_TRUE(fs::exists(out / "LIB.PDB"));

  // Files that cannot be used are named with the reason the reader gave, and the stream
  // keeps the setup it had.
  const std::string blank = log.dir().File("BLANK.B72");
  test::WriteWholeFile(blank, std::vector<std::uint8_t>(kDdbaseFileBytes, 0xFF));
  const std::string junk = log.dir().File("JUNK.PDB");
  std::vector<std::uint8_t> junk_bytes(3886 + 2 * 792);
  for (std::size_t i = 0; i < junk_bytes.size(); ++i) {
    junk_bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  }
  test::WriteWholeFile(log.dir().File("JUNK.PBIN"), junk_bytes);
  struct Case {
    std::vector<StreamFile> ddbase;
    std::vector<StreamFile> pdbase;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{1, log.dir().File("MISSING.B72")}},
       {},
       "stream 1: cannot import the DDbase file " + log.dir().File("MISSING.B72") +
           ": cannot be opened: No such file or directory"},
      {{{1, blank}},
       {},
       "stream 1: cannot import the DDbase file " + blank +
           ": holds a decom setup that fails its checks: its subframe direction -1 is neither 0 "
           "(up) nor 1 (down)"},
      {{}, {{1, junk}}, "stream 1: cannot load the PDbase file " + junk + ": FILE VERSION "},
  };
  request.ddbase_files = {};
  request.pdbase_files = {};
  ASSERT_TRUE(Run().ok());
  const decomsetupstruct& decom = state->config().PcmSetups[0].DecomSetup;
  const std::int16_t words = decom.WordsPerFrame;
  const std::int16_t pattern_bits = decom.FrmSyncPatLen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    request.ddbase_files = c.ddbase;
    request.pdbase_files = c.pdbase;
    const ConvertSetupReport failed = Run();
    ASSERT_EQ(failed.errors.size(), 1u);
    EXPECT_TRUE(failed.refused);
    EXPECT_EQ(failed.errors[0].rfind(c.error, 0), 0u) << failed.errors[0];
    EXPECT_EQ(state->config().PcmSetups[0].DecomSetup.WordsPerFrame, words);
    EXPECT_EQ(state->config().PcmSetups[0].DecomSetup.FrmSyncPatLen, pattern_bits);
  }
}

// A stream whose TMATS format gives no minor frame stops the road with the reason,
// unless a DDbase file sets the stream up; what the format notes reaches the report.
TEST_F(RoadTest, StreamOfARefusedFormatNeedsADdbaseFile) {
  std::string tmats = test::kRecorderTmats;
  tmats.replace(tmats.find("P-2\\MF1:99;"), 11, "P-2\\MF1:0;");
  tmats += "P-1\\MF2:999;\r\n";
  request.recording = WriteRecording("refused.c10", tmats);
  request.channels = {{2, false}, {5, false}};
  const ConvertSetupReport report = Run();
  EXPECT_FALSE(report.ok());
  EXPECT_EQ(report.errors,
            (std::vector<std::string>{
                "stream 1 (channel 2, P-2 (FMT-A)): refused: MF1 0: a minor frame holds its sync "
                "pattern and at least one more word; a DDbase file (--ddbase 1=FILE) can set the "
                "stream up instead"}));
  EXPECT_NE(std::find(report.notes.begin(), report.notes.end(),
                      "stream 2 (channel 5, P-1 (FMT-B)): MF2 says 999 bits per minor frame, the "
                      "words give 800 (MF1 49 words of F1 16 bits with a 32-bit sync pattern); "
                      "the minor frame is read as the words give it"),
            report.notes.end());
  EXPECT_TRUE(fs::is_empty(out));
  // The operator was told when the stream was set up, and the stream kept its setup.
  EXPECT_EQ(state->config().PcmSetups[0].DecomSetup.WordsPerFrame, 256);
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.front().text,
            "Stream 1: the recording's TMATS gives no usable minor frame for channel 2 (P-2 "
            "(FMT-A): MF1 0: a minor frame holds its sync pattern and at least one more word). "
            "Set the stream up by hand or import a DDbase file.");

  pcmsetupinfo source;
  ResetPcmSetupInfo(source);
  const std::string ddbase = log.dir().File("LIB.B72");
  ASSERT_TRUE(WriteDdbaseFile(ddbase, source));
  request.ddbase_files = {{1, ddbase}};
  const ConvertSetupReport imported = Run();
  EXPECT_TRUE(imported.ok()) << (imported.errors.empty() ? "" : imported.errors.front());
}

TEST_F(RoadTest, MissingRecordingOrNoStreamChannelIsAnError) {
  request.recording = log.dir().File("none.c10");
  ConvertSetupReport report = Run();
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_NE(report.errors[0].find("none.c10"), std::string::npos);

  request.recording =
      WriteRecording("time.c10", "R-1\\N:1;\r\nR-1\\TK1-1:1;\r\nR-1\\CDT-1:TIMEIN;\r\n");
  report = Run();
  EXPECT_EQ(report.errors, (std::vector<std::string>{"no PCM or video channel to convert"}));
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(RoadTest, ProjectTextNamesAFileADirectoryOrAFileWithoutItsExtension) {
  struct Case {
    std::string given;
    std::string project;  // empty: refused
  };
  const std::string dir = out.string();
  const std::vector<Case> cases = {
      {dir + "/plan.prj", dir + "/plan.prj"},
      {dir + "/plan.PRJ", dir + "/plan.PRJ"},
      {dir + "/plan", dir + "/plan.prj"},
      {dir + "/plan.txt", dir + "/plan.txt.prj"},
      {dir, dir + "/flight.prj"},
      {dir + "/", dir + "/flight.prj"},
      {dir + "/" + std::string(300, 'x') + ".prj", ""},
      {dir + "/no/such/plan.prj", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string project;
    const std::string error = ResolveProjectPath(c.given, "/data/flight.c10", project);
    if (c.project.empty()) {
      EXPECT_FALSE(error.empty()) << c.given;
    } else {
      EXPECT_EQ(error, "") << c.given;
      EXPECT_EQ(fs::path(project).lexically_normal(), fs::path(c.project).lexically_normal())
          << c.given;
    }
  }
}

TEST_F(RoadTest, RequestChecksFindDuplicateChannelsAndMissingFiles) {
  request.channels = {{2, false}, {5, false}, {2, true}};
  request.ddbase_files = {{1, log.dir().File("MISSING.B72")}};
  request.pdbase_files = {{1, log.dir().path().string()}};
  const std::vector<std::string> errors = CheckConvertRequest(request);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "channel 2 is given twice");
  EXPECT_EQ(errors[1],
            "cannot open " + log.dir().File("MISSING.B72") + ": No such file or directory");
  EXPECT_EQ(errors[2], "cannot open " + log.dir().path().string() + ": Is a directory");
}

}  // namespace
}  // namespace tessel
