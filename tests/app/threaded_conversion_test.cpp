// Conversions with the streams on worker threads: whatever the thread count, every
// archive holds the same bytes and the log the same lines in the same order as on one
// thread. The recordings press on the handing over: many streams of different layouts,
// noise, a stream that never locks, damaged bytes the reader skips, an invalid time
// packet (the run's own lines between the streams'), and debug dumps per packet and
// per record (the streams' lines).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/convert_request.h"
#include "ch10/synthetic.h"
#include "common/app_fixture.h"
#include "common/test_files.h"
#include "run/conversion_run.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

struct Outputs {
  std::vector<std::string> messages;  // the run's log lines, timings left out
  std::vector<std::vector<std::uint8_t>> archives;  // each archive's bytes, in stream order
  ConversionStatus status = ConversionStatus::Failed;
  // The progress display's stream rows at the end of the run: frame time, lock state,
  // frames and lost frames (the workers' views must have caught up with every packet).
  std::vector<std::string> stream_rows;
};

struct ThreadCase {
  std::string name;
  SynthOptions options;
  std::vector<StreamSetting> settings;
  bool dumps = false;  // the per-packet and per-record debug lines
  // Bytes overwritten at these fractions of the file (damage the reader skips).
  std::vector<double> damage_at;
};

SynthPcmStream Pcm(std::int64_t bit_rate, int words, int word_length, bool leads, double noise) {
  SynthPcmStream s;
  s.bit_rate = bit_rate;
  s.words_per_frame = words;
  s.word_length = word_length;
  s.pattern_leads = leads;
  s.noise_bursts_per_second = noise;
  s.bit_offset = 1234;
  return s;
}

std::vector<ThreadCase> Cases() {
  std::vector<ThreadCase> cases;
  {
    ThreadCase c{"EightStreamsOneNeverLocking", {}, {}, false, {}};
    c.options.duration_seconds = 3.0;
    c.options.pcm.clear();
    for (int i = 0; i < 8; ++i) {
      c.options.pcm.push_back(Pcm(200'000 + 50'000 * i, 32 + 8 * i, i % 3 == 0 ? 16 : 12 + i % 3,
                                  i % 4 != 3, i % 2 == 0 ? 3.0 : 0.0));
    }
    c.settings = {{5, "fsp", "A5C3961E"}};
    cases.push_back(c);
  }
  {
    ThreadCase c{"DamageBadTimeAndDumps", {}, {}, true, {0.31, 0.55, 0.8}};
    c.options.duration_seconds = 4.0;
    c.options.pcm = {Pcm(400'000, 64, 16, true, 2.0), Pcm(300'000, 40, 10, false, 1.0),
                     Pcm(250'000, 50, 8, true, 0.0)};
    c.options.video = {SynthVideoStream{}};
    c.options.bad_times = {{2, 1, 0xFFFFFFFFU, 0}};
    c.options.max_payload_bytes = 4096;
    cases.push_back(c);
  }
  return cases;
}

class ThreadedConversionTest : public test::AppTest,
                               public ::testing::WithParamInterface<ThreadCase> {
 protected:
  Outputs Convert(const std::string& recording, int threads) {
    const ThreadCase& c = GetParam();
    state = std::make_unique<RunState>(log.op());
    state->threads = threads;
    state->debug.DebugMinimalPacketInfo = c.dumps;
    state->debug.DebugDRUXBuffer = c.dumps;
    state->debug.DebugPacketHeader = c.dumps;
    const fs::path dir = fs::path(log.dir().File("threads" + std::to_string(threads)));
    fs::create_directories(dir);
    ConvertRequest request;
    request.recording = recording;
    request.project = (dir / "plan.prj").string();
    request.settings = c.settings;
    const ConvertSetupReport report = SetUpConversion(*state, request);
    EXPECT_TRUE(report.ok());
    const std::size_t before = log.Messages().size();
    Outputs out;
    {
      const std::unique_ptr<ConversionRun> run = ConversionRun::Open(*state);
      run->Run();
      for (const auto& row : run->display().stream_grid)
        out.stream_rows.push_back(row[3] + " " + row[4] + " " + row[5] + " " + row[6]);
      run->Finish();
      const auto& streams = run->summary().streams;
      for (std::size_t i = 0; i < streams.size(); ++i) {
        EXPECT_EQ(std::stoull(run->display().stream_grid.at(i + 1)[5]), streams[i].frames)
            << "stream " << i + 1 << " with " << threads << " threads";
      }
      out.status = run->summary().status();
      for (const StreamOutcome& s : run->summary().streams) {
        out.archives.push_back(s.archive.empty() ? std::vector<std::uint8_t>{}
                                                  : test::ReadWholeFile(s.archive));
      }
    }
    const std::vector<std::string> messages = log.Messages();
    for (std::size_t i = before; i < messages.size(); ++i) {
      const std::string& m = messages[i];
      // The measured rates differ from run to run.
      if (m.find(" BPS") != std::string::npos || m.find("MBbs") != std::string::npos) continue;
      out.messages.push_back(m);
    }
    return out;
  }
};

TEST_P(ThreadedConversionTest, EveryThreadCountGivesTheOutputsOfOneThread) {
  const ThreadCase& c = GetParam();
  const std::string recording = log.dir().File("rec.c10");
  const SynthResult written = WriteSyntheticRecording(c.options, recording);
  ASSERT_TRUE(written.ok) << written.error;
  if (!c.damage_at.empty()) {
    std::vector<std::uint8_t> bytes = test::ReadWholeFile(recording);
    for (const double at : c.damage_at) {
      const auto offset = static_cast<std::size_t>(at * static_cast<double>(bytes.size()));
      for (std::size_t k = 0; k < 40 && offset + k < bytes.size(); ++k) bytes[offset + k] = 0xA5;
    }
    test::WriteWholeFile(recording, bytes);
  }
  const Outputs one = Convert(recording, 1);
  ASSERT_FALSE(one.archives.empty());
  bool some_records = false;
  for (const auto& a : one.archives) some_records = some_records || a.size() > 4096;
  EXPECT_TRUE(some_records);
  for (const int threads : {2, 3, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const Outputs many = Convert(recording, threads);
    EXPECT_EQ(many.status, one.status);
    ASSERT_EQ(many.archives.size(), one.archives.size());
    for (std::size_t i = 0; i < one.archives.size(); ++i)
      EXPECT_TRUE(many.archives[i] == one.archives[i]) << "archive of stream " << i + 1 << " differs";
    EXPECT_EQ(many.stream_rows, one.stream_rows);
    ASSERT_EQ(many.messages.size(), one.messages.size());
    for (std::size_t i = 0; i < one.messages.size(); ++i)
      ASSERT_EQ(many.messages[i], one.messages[i]) << "log line " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, ThreadedConversionTest, ::testing::ValuesIn(Cases()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace tessel
