// tessel-cli convert: the road from a recording to the setup files, without a screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "ch10/synthetic.h"
#include "common/test_files.h"
#include "pdbase/stream_config.h"
#include "setup/ddbase_file.h"

namespace {

namespace fs = std::filesystem;
using tessel::test::RunCli;

// Counts the occurrences of `part` in `text`. The search resumes one character past each match, so
// overlapping matches are counted too.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Runs each command from a fresh temporary directory that holds an empty out/ for the project.
class ConvertCli : public ::testing::Test {
 protected:
  // dir_ is declared before current_, so it already exists when current_ moves into it. Members
  // are destroyed in reverse order, so the working directory is restored before the temporary
  // directory goes. Relative paths in the commands, such as out/flight.prj and rec.c10, resolve
  // inside the temporary directory.
  ConvertCli() : current_(dir_.path()) { fs::create_directory(dir_.path() / "out"); }
  bool Exists(const std::string& name) const { return fs::exists(dir_.path() / "out" / name); }

  tessel::test::TempDir dir_;

 private:
  tessel::test::ScopedCurrentDirectory current_;
};

TEST_F(ConvertCli, WritesTheSetupFilesOfEveryVideoChannel) {
  if (!tessel::test::RecordingsAvailable()) GTEST_SKIP() << "no sample recordings";
  int status = -1;
  const std::string output = RunCli("convert '" + tessel::test::RecordingPath("sample.c10") +
                                        "' --project out/flight.prj --no-run",
                                    status);
  // ASSERT stops the test here, so a failed command does not also produce a file-by-file list of
  // missing outputs.
  ASSERT_EQ(status, 0) << output;
  // The sample recording gives eight video streams, with stream i on channel 12 + i (13 to 20).
  // Each stream writes a .PDB, a .PBIN and a .B72, named after the project in capitals.
  for (int i = 1; i <= 8; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_NE(output.find("stream " + n + ": channel " + std::to_string(12 + i) + " VIDEO INPUT"),
              std::string::npos)
        << output;
    for (const char* extension : {".PDB", ".PBIN", ".B72"}) {
      EXPECT_TRUE(Exists("FLIGHT_" + n + extension)) << n << extension;
    }
  }
  EXPECT_TRUE(Exists("FLIGHT.PRJ"));
  EXPECT_TRUE(Exists("VeltraneDeviceCfg.Cfg"));
  // Each stream's three files, plus FLIGHT.PRJ and VeltraneDeviceCfg.Cfg, are each reported by
  // exactly one "wrote " line.
  EXPECT_EQ(Count(output, "wrote "), 8u * 3u + 2u) << output;
  EXPECT_EQ(Count(output, "NOT WRITTEN"), 0u);
  // The log is beside the project; the options file is neither read nor written.
  EXPECT_TRUE(Exists("FLIGHT.log"));
  EXPECT_FALSE(fs::exists(dir_.path() / "Tessel.Log"));
  EXPECT_FALSE(fs::exists(dir_.path() / "Tessel.Cfg"));

  // Reading the .B72 back checks that the DDbase reader accepts it, not merely that a file exists.
  tessel::pcmsetupinfo back;
  tessel::ResetPcmSetupInfo(back);
  ASSERT_TRUE(tessel::ReadDdbaseFile((dir_.path() / "out" / "FLIGHT_1.B72").string(),
                                     back.DecomSetup, back.SimSetup, back.BitSyncSetup));
  EXPECT_EQ(back.DecomSetup.WordsPerFrame, 188);
}

TEST_F(ConvertCli, ConvertsTheSampleVideoChannel) {
  if (!tessel::test::RecordingsAvailable()) GTEST_SKIP() << "no sample recordings";
  int status = -1;
  const std::string output = RunCli("convert '" + tessel::test::RecordingPath("sample.c10") +
                                        "' --project out/flight.prj --channel 13:video",
                                    status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_TRUE(Exists("FLIGHT_1.PDB"));
  // Without --no-run the stream is converted, so an archive appears beside the setup files, is
  // named in the output, and the output ends with a "converted" line.
  EXPECT_TRUE(Exists("FLIGHT_STREAM_1.ARK"));
  EXPECT_NE(output.find("stream 1: channel 13 video  frames "), std::string::npos) << output;
  EXPECT_NE(output.find("FLIGHT_STREAM_1.ARK ("), std::string::npos) << output;
  EXPECT_NE(output.find("\nconverted\n"), std::string::npos) << output;
}

// The summary as JSON on standard output: the setup files and, per stream, what the run
// gave; the archive sizes are those on disk.
TEST_F(ConvertCli, JsonSummaryNamesEveryStream) {
  tessel::SynthOptions options;
  options.duration_seconds = 1.0;
  // The recording holds two PCM streams, the second shifted by 5 bits, and one video stream.
  options.pcm = {tessel::SynthPcmStream{}, tessel::SynthPcmStream{}};
  options.pcm[1].bit_offset = 5;
  options.video = {tessel::SynthVideoStream{}};
  ASSERT_TRUE(tessel::WriteSyntheticRecording(options, (dir_.path() / "rec.c10").string()).ok);
  int status = -1;
  const std::string output = RunCli("convert rec.c10 --project out/plan.prj --json", status);
  EXPECT_EQ(status, 0);
  // Progress lines (standard error) come first; the document is the rest.
  const std::size_t start = output.find("\n{\n");
  ASSERT_NE(start, std::string::npos) << output;
  const auto json = nlohmann::json::parse(output.substr(start), nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << output;
  // Three files per stream plus two, matching the "wrote " count of the eight-stream test.
  EXPECT_EQ(json.at("setup_files").size(), 3U * 3U + 2U);
  const auto& run = json.at("run");
  EXPECT_EQ(run.at("converted"), true);
  ASSERT_EQ(run.at("streams").size(), 3U);
  // Streams follow the channels of the generated recording: PCM on 2 and 3, video on 10. The lost
  // counts are the values this recording gives per stream.
  const int channels[] = {2, 3, 10};
  const int lost[] = {1, 2, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& s = run.at("streams").at(i);
    EXPECT_EQ(s.at("index"), i);
    EXPECT_EQ(s.at("channel"), channels[i]);
    EXPECT_EQ(s.at("lost"), lost[i]) << i;
    EXPECT_GT(s.at("frames").get<double>(), 400.0);
    EXPECT_GT(s.at("records").get<double>(), 0.0);
    const std::string archive = "PLAN_STREAM_" + std::to_string(i + 1) + ".ARK";
    EXPECT_EQ(fs::path(s.at("archive").get<std::string>()).filename(), archive);
    // The summary's archive size must equal the archive file's size on disk after the run.
    EXPECT_EQ(s.at("archive_bytes"), fs::file_size(dir_.path() / "out" / archive));
    EXPECT_EQ(s.at("archive_ok"), true);
  }
  // When every archive is whole, incomplete_archives is an empty array, not a missing member.
  EXPECT_EQ(run.at("incomplete_archives"), nlohmann::json::array());
}

// --report writes the data-quality page of the run; the JSON carries the same record.
// A page that cannot be written makes the command fail, saying why.
TEST_F(ConvertCli, ReportWritesTheQualityPage) {
  tessel::SynthOptions options;
  options.duration_seconds = 1.0;
  options.pcm = {tessel::SynthPcmStream{}, tessel::SynthPcmStream{}};
  ASSERT_TRUE(tessel::WriteSyntheticRecording(options, (dir_.path() / "rec.c10").string()).ok);
  int status = -1;
  std::string output =
      RunCli("convert rec.c10 --project out/plan.prj --json --report out/quality.html", status);
  EXPECT_EQ(status, 0) << output;
  const std::size_t start = output.find("\n{\n");
  ASSERT_NE(start, std::string::npos) << output;
  const auto json = nlohmann::json::parse(output.substr(start), nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << output;
  // The quality record rides in the same JSON document as the run. Its second stream is channel 3,
  // and one time packet was used in this one-second recording.
  const auto& quality = json.at("quality");
  ASSERT_EQ(quality.at("streams").size(), 2U);
  EXPECT_EQ(quality.at("streams").at(1).at("channel"), 3);
  EXPECT_EQ(quality.at("recording").at("time_packets").at("used"), 1);
  // The page is HTML with an SVG drawing and names the recording it describes.
  const std::string page = tessel::test::ReadTextFile((dir_.path() / "out" / "quality.html").string());
  EXPECT_NE(page.find("<svg"), std::string::npos);
  EXPECT_NE(page.find("rec.c10"), std::string::npos);

  // A report path whose directory does not exist makes the run exit with status 1, after saying
  // that the report was not written.
  output = RunCli("convert rec.c10 --project out/plan.prj --report missing/quality.html", status);
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find("report not written: "), std::string::npos) << output;
}

// A recording that ends after its setup record: the streams are set up and their files
// written, but no time packet ever comes, so nothing is converted.
TEST_F(ConvertCli, NothingConvertedExitsNonZero) {
  tessel::SynthOptions options;
  options.duration_seconds = 0.5;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(tessel::GenerateSyntheticRecording(options, bytes).ok);
  // Bytes 4 to 7 of a Chapter 10 packet header hold the packet length, little-endian. Cutting the
  // file at that length leaves only the first packet.
  const std::uint32_t first =
      static_cast<std::uint32_t>(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24);
  bytes.resize(first);
  tessel::test::WriteWholeFile((dir_.path() / "setup-only.c10").string(), bytes);
  int status = -1;
  const std::string output = RunCli("convert setup-only.c10 --project out/plan.prj", status);
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find("nothing converted"), std::string::npos) << output;
  EXPECT_NE(output.find("no time packet"), std::string::npos) << output;
}

TEST_F(ConvertCli, PcmChannelsTakeTheirTmatsFormatAndTheSettings) {
  tessel::SynthOptions options;
  options.duration_seconds = 0.5;
  tessel::SynthPcmStream pcm;
  pcm.words_per_frame = 64;
  pcm.bit_rate = 500'000;
  options.pcm = {pcm, pcm};
  options.video = {tessel::SynthVideoStream{}};
  const std::string recording = (dir_.path() / "pcm.c10").string();
  ASSERT_TRUE(tessel::WriteSyntheticRecording(options, recording).ok);

  int status = -1;
  // The channels are given as 3 then 2, so stream 1 is channel 3 and the _1 and _2 files follow
  // that order.
  const std::string output = RunCli(
      "convert pcm.c10 --project out/run7.prj --channel 3 --channel 2 "
      "--set 2:frames-per-interrupt=255 --set 2:bit-rate=750000 --no-run",
      status);
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("stream 1: channel 3 PCM INPUT"), std::string::npos) << output;
  EXPECT_NE(output.find("stream 2: channel 2 PCM INPUT"), std::string::npos) << output;

  tessel::pcmsetupinfo first;
  tessel::pcmsetupinfo second;
  for (auto* setup : {&first, &second}) tessel::ResetPcmSetupInfo(*setup);
  ASSERT_TRUE(tessel::ReadDdbaseFile((dir_.path() / "out" / "RUN7_1.B72").string(),
                                     first.DecomSetup, first.SimSetup, first.BitSyncSetup));
  ASSERT_TRUE(tessel::ReadDdbaseFile((dir_.path() / "out" / "RUN7_2.B72").string(),
                                     second.DecomSetup, second.SimSetup, second.BitSyncSetup));
  // RUN7_1.B72 keeps the words per frame and bit rate that the generator wrote into the TMATS.
  // RUN7_2.B72 takes the --set bit rate and frames per interrupt instead.
  EXPECT_EQ(first.DecomSetup.WordsPerFrame, 64);  // from the recording's TMATS
  EXPECT_EQ(first.DecomSetup.BitRate, 500000);
  EXPECT_EQ(second.DecomSetup.BitRate, 750000);
  EXPECT_EQ(second.DecomSetup.FramesPerInterrupt, 255);
  EXPECT_TRUE(Exists("RUN7.PRJ"));
}

// Absurd TMATS values of a PCM format are never clamped in silence: the stream is
// refused before anything is written, the command exits non-zero, and its one error
// line, info and the JSON say why.
TEST_F(ConvertCli, StreamOfAFormatWithAbsurdValuesIsRefused) {
  tessel::SynthOptions options;
  options.duration_seconds = 0.3;
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(tessel::GenerateSyntheticRecording(options, bytes).ok);
  struct Case {
    std::string line;  // in the generated TMATS
    std::string bad;   // the same length, in its place
    std::string reason;
  };
  // Each bad value has the same length as the good text it replaces, so the TMATS text and the
  // packet lengths stay as they were. Only the first occurrence is patched.
  const Case cases[] = {
      {"P-1\\MF1:127;", "P-1\\MF1:000;",
       "MF1 0: a minor frame holds its sync pattern and at least one more word"},
      {"P-1\\F1:16;", "P-1\\F1:02;", "F1 2: words of 2 bits; words of 3 to 32 bits are read"},
      {"P-1\\MF\\N:4;", "P-1\\MF\\N:0;", "MF\\N 0: a major frame holds at least one minor frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad);
    std::vector<std::uint8_t> patched = bytes;
    const auto at = std::search(patched.begin(), patched.end(), c.line.begin(), c.line.end());
    ASSERT_NE(at, patched.end());
    std::copy(c.bad.begin(), c.bad.end(), at);
    tessel::test::WriteWholeFile((dir_.path() / "bad.c10").string(), patched);

    // Refused before anything is written: the reason in one line and in the JSON.
    int status = -1;
    // The refusal names the stream, the channel and the PCM format, gives the reason, and points
    // to --ddbase as the way out.
    const std::string refusal = "stream 1 (channel 2, P-1 (PCM1-FORMAT)): refused: " +
                                c.reason +
                                "; a DDbase file (--ddbase 1=FILE) can set the stream up instead";
    const std::string output = RunCli("convert bad.c10 --project out/bad.prj --json", status);
    EXPECT_EQ(status, 1) << output;
    // The JSON document is taken from the first '{' to the last '}'. Whatever lies outside it is
    // standard error, which must be exactly one error line.
    const std::size_t start = output.find('{');
    const std::size_t end = output.rfind('}');
    ASSERT_NE(start, std::string::npos) << output;
    ASSERT_NE(end, std::string::npos) << output;
    // Standard error and output are read together; the JSON ends with its own line end.
    std::string rest = output.substr(0, start) + output.substr(end + 1);
    // The newline that ended the JSON is left at the start of the remaining text and is dropped
    // here.
    if (rest.find('\n') == 0) rest.erase(0, 1);
    EXPECT_EQ(rest, "tessel-cli convert: " + refusal + "\n");
    const auto json = nlohmann::json::parse(output.substr(start, end + 1 - start), nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << output;
    EXPECT_EQ(json.at("errors"), nlohmann::json::array({refusal})) << output;
    // Nothing was written at all, not even the project file.
    EXPECT_TRUE(fs::is_empty(dir_.path() / "out"));

    // info does not fail on a refused format. It exits 0 and gives the same reason, both in text
    // and as pcm_formats[0].refused.
    const std::string info = RunCli("info bad.c10", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(info.find("  REFUSED: " + c.reason + "\n"), std::string::npos) << info;
    const auto info_json = nlohmann::json::parse(RunCli("info bad.c10 --json", status));
    EXPECT_EQ(info_json.at("pcm_formats").at(0).at("refused"), c.reason);
  }
}

TEST_F(ConvertCli, UnwritableProjectDirectoryIsReported) {
  if (!tessel::test::RecordingsAvailable()) GTEST_SKIP() << "no sample recordings";
  const std::string sample = tessel::test::RecordingPath("sample.c10");
  int status = -1;
  std::string output =
      RunCli("convert '" + sample + "' --project missing/flight.prj --channel 13 --no-run", status);
  // Refused before anything is set up or written, in one line.
  EXPECT_EQ(status, 2) << output;
  // The whole output is compared, so no other line may appear. A missing project directory gives
  // status 2, while a directory that cannot be written into gives 1 (next test).
  EXPECT_EQ(output,
            "tessel-cli convert: no directory missing to write the project into: No such file "
            "or directory\n");
}

// The superuser runs the program without its capabilities, so the permissions bind it too.
TEST_F(ConvertCli, ProjectDirectoryWithoutWritePermissionIsReported) {
  if (!tessel::test::RecordingsAvailable()) GTEST_SKIP() << "no sample recordings";
  const std::string sample = tessel::test::RecordingPath("sample.c10");
  const fs::path locked = dir_.path() / "locked";
  fs::create_directory(locked);
  // Owner read and execute only: the directory can be entered and listed, but nothing can be
  // created in it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  int status = -1;
  const std::string output = tessel::test::RunCliBoundByPermissions(
      "convert '" + sample + "' --project locked/flight.prj --channel 13 --no-run", status);
  // Write permission is restored straight after the run, before any check, so the temporary
  // directory can be removed whatever the checks find.
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(status, 1) << output;
  EXPECT_EQ(output, "tessel-cli convert: cannot write into locked: Permission denied\n");
  // The refusal comes before any file is created.
  EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(ConvertCli, BadArgumentsAreRefused) {
  int status = -1;
  // An unknown --set field and channel 70000 are refused with status 2. A missing recording,
  // reached only in the --no-run case, gives status 1 and names x.c10. Leaving out --project gives
  // 2 again.
  std::string output = RunCli("convert x.c10 --project out/a.prj --set 1:wordz=3", status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(output.find("unknown field wordz"), std::string::npos) << output;
  output = RunCli("convert x.c10 --project out/a.prj --channel 70000", status);
  EXPECT_EQ(status, 2);
  output = RunCli("convert x.c10 --project out/a.prj --no-run", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("x.c10"), std::string::npos) << output;
  output = RunCli("convert x.c10", status);
  EXPECT_EQ(status, 2);
}

TEST_F(ConvertCli, HelpNamesTheDecomFields) {
  int status = -1;
  const std::string output = RunCli("convert --help", status);
  EXPECT_EQ(status, 0);
  // "fsp " carries a trailing space so that it matches on its own, not inside fsp-position or
  // fsp-bits.
  for (const char* field :
       {"fsp-position", "fsp-bits", "fsp ", "word-length", "msb-first", "words", "sfid-start",
        "sfid-word", "sfid-bit", "bit-rate", "frames-per-interrupt", "gmode", "<PROJECT>.log",
        "128+n"}) {
    EXPECT_NE(output.find(field), std::string::npos) << field;
  }
}

}  // namespace
