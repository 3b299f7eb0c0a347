// tessel-cli convert as a batch script runs it: beside other runs, killed or stopped by
// a signal at any point, and given wrong inputs. Every file under a final name is whole,
// the exit status tells what happened, and a refused run writes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ch10/synthetic.h"
#include "common/test_files.h"

namespace {

namespace fs = std::filesystem;
using tessel::test::CliLimits;
using tessel::test::CliProcess;
using tessel::test::CliRun;
using tessel::test::TempDir;

// Every run is bounded: a hang ends with SIGXCPU instead of holding the suite.
CliLimits Limits() {
  CliLimits limits;
  limits.cpu_seconds = 120;
  return limits;
}

struct Outcome {
  CliRun run;
  std::string errors;  // standard error
};

Outcome RunTool(const std::vector<std::string>& args, const fs::path& directory) {
  CliProcess process(args, directory, Limits());
  Outcome outcome;
  outcome.run = process.Wait();
  outcome.errors = process.Errors();
  return outcome;
}

// A generated recording of `seconds` with `streams` PCM streams.
std::string MakeRecording(const fs::path& directory, const std::string& name, double seconds,
                          int streams = 1) {
  tessel::SynthOptions options;
  options.duration_seconds = seconds;
  options.pcm.resize(static_cast<std::size_t>(streams));
  const std::string path = (directory / name).string();
  EXPECT_TRUE(tessel::WriteSyntheticRecording(options, path).ok);
  return path;
}

bool IsLog(const fs::path& path) {
  return path.extension() == ".log";
}

// Every output of a project directory under a final name, name -> bytes: not the log
// (it holds clock times), nor the lock file a killed run leaves (the system released
// its lock; the next run takes it), nor temporaries.
std::map<std::string, std::vector<std::uint8_t>> FinalFiles(const fs::path& directory) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || IsLog(entry.path()) || name.front() == '.' ||
        entry.path().extension() == ".lock") {
      continue;
    }
    files[name] = tessel::test::ReadWholeFile(entry.path().string());
  }
  return files;
}

std::vector<std::string> Temporaries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.' && name.ends_with(".tessel-tmp")) names.push_back(name);
  }
  return names;
}

std::size_t LineCount(const std::string& text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// Waits until `done` holds (a readiness condition, polled), at most 60 s.
template <typename Condition>
bool WaitFor(Condition done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class ConvertSafety : public ::testing::Test {
 protected:
  ConvertSafety() {
    recording_ = MakeRecording(dir_.path(), "flight.c10", 2.0, 2);
    fs::create_directory(out());
  }
  fs::path out() const { return dir_.path() / "out"; }
  std::vector<std::string> Convert(const std::string& project) const {
    return {"convert", recording_, "--project", project};
  }

  TempDir dir_;
  std::string recording_;
};

// --- Wrong inputs ---

TEST_F(ConvertSafety, WrongInputsAreRefusedWithOneLineAndNothingWritten) {
  tessel::test::WriteTextFile(dir_.File("empty.c10"), "");
  std::vector<std::uint8_t> junk(4096);
  std::mt19937 random(7);
  for (auto& byte : junk) byte = static_cast<std::uint8_t>(random());
  tessel::test::WriteWholeFile(dir_.File("junk.c10"), junk);
  // A header-sized start with the sync pattern but a checksum that does not add up.
  std::vector<std::uint8_t> bad_sum(64, 0);
  bad_sum[0] = 0x25;
  bad_sum[1] = 0xEB;
  bad_sum[4] = 64;
  tessel::test::WriteWholeFile(dir_.File("badsum.c10"), bad_sum);
  ASSERT_EQ(::mkfifo(dir_.File("fifo.c10").c_str(), 0600), 0);
  fs::create_directory(dir_.path() / "folder.c10");
  const std::string project = (out() / "plan.prj").string();
  const std::string long_project = (out() / (std::string(300, 'p') + ".prj")).string();

  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"convert", dir_.File("junk.c10"), "--project", project}, 1, "not a Chapter 10 recording"},
      {{"convert", dir_.File("empty.c10"), "--project", project}, 1, "the file is empty"},
      {{"convert", dir_.File("badsum.c10"), "--project", project}, 1, "wrong checksum"},
      {{"convert", dir_.File("fifo.c10"), "--project", project}, 1, "not a regular file"},
      {{"convert", dir_.File("folder.c10"), "--project", project}, 1, "Is a directory"},
      {{"convert", dir_.File("none.c10"), "--project", project}, 1, "No such file or directory"},
      {{"convert", recording_, "--project", project, "--channel", "2", "--channel", "2"},
       2,
       "channel 2 is given twice"},
      {{"convert", recording_, "--project", project, "--channel", "9"},
       2,
       "channel 9 is not a PCM or video channel of the recording (it has 2 (PCM), 3 (PCM))"},
      {{"convert", recording_, "--project", project, "--set", "1:words=20000"},
       2,
       "out of range (words is 3..16383)"},
      {{"convert", recording_, "--project", project, "--set", "1:frames-per-interrupt=0"},
       2,
       "out of range"},
      {{"convert", recording_, "--project", project, "--ddbase", "1=" + dir_.File("no.B72")},
       2,
       "cannot open " + dir_.File("no.B72") + ": No such file or directory"},
      {{"convert", recording_, "--project", project, "--pdbase", "1=" + dir_.File("no.PDB")},
       2,
       "cannot open " + dir_.File("no.PDB") + ": No such file or directory"},
      {{"convert", recording_, "--project", project, "--ddbase", "1=" + dir_.File("junk.c10")},
       2,
       "cannot import the DDbase file"},
      {{"convert", recording_, "--project", long_project}, 2, "project path too long"},
      {{"convert", recording_, "--project", (out() / "missing" / "p.prj").string()},
       2,
       "No such file or directory"},
      {{"convert", recording_, "--project", project, "--frobnicate"}, 2, "--frobnicate"},
      {{"convert", recording_}, 2, "--project"},
      {{"convert", recording_, "--project", project, "--set", "1:wordz=3"}, 2, "unknown field"},
      {{"info", dir_.File("junk.c10")}, 1, "not a Chapter 10 recording"},
      {{"info", dir_.File("fifo.c10")}, 1, "not a regular file"},
      {{"ark", dir_.File("none.ARK")}, 1, "cannot open"},
      {{"synth", dir_.File("x.c10"), "--packing", "sideways"}, 2, "packing"},
  };
  for (const Case& c : cases) {
    for (const bool json : {false, true}) {
      if (json && c.args[0] == "synth") continue;  // synth has no JSON output
      std::vector<std::string> args = c.args;
      if (json) args.push_back("--json");
      const std::string label = args[0] + " " + args[1] + (args.size() > 4 ? " " + args[4] : "") +
                                (json ? " --json" : "");
      const Outcome o = RunTool(args, dir_.path());
      EXPECT_EQ(o.run.status, c.exit) << label << "\n" << o.errors;
      EXPECT_EQ(LineCount(o.errors), 1u) << label << "\n" << o.errors;
      EXPECT_EQ(o.errors.rfind("tessel-cli " + args[0] + ": ", 0), 0u) << label << o.errors;
      EXPECT_NE(o.errors.find(c.says), std::string::npos) << label << "\n" << o.errors;
      if (json) {
        const auto value = nlohmann::json::parse(o.run.output, nullptr, false);
        ASSERT_FALSE(value.is_discarded()) << label << o.run.output;
        EXPECT_NE(value.at("error").at("message").get<std::string>().find(c.says),
                  std::string::npos)
            << label;
        EXPECT_EQ(value.at("error").at("exit"), c.exit) << label;
      } else {
        EXPECT_EQ(o.run.output, "") << label;
      }
      EXPECT_TRUE(fs::is_empty(out())) << label;
    }
  }
}

// --- Names ---

TEST_F(ConvertSafety, ProjectNamesADirectoryOrGetsItsExtension) {
  struct Case {
    std::string project;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"out", "out/FLIGHT.PRJ"},
      {"out/", "out/FLIGHT.PRJ"},
      {"out/plan", "out/PLAN.PRJ"},
      {"out/plan.PRJ", "out/PLAN.PRJ"},
      {"out/plan.txt", "out/PLAN.PRJ"},
  };
  for (const Case& c : cases) {
    fs::remove_all(out());
    fs::create_directory(out());
    const Outcome o = RunTool({"convert", recording_, "--project", c.project, "--no-run"}, dir_.path());
    EXPECT_EQ(o.run.status, 0) << c.project << o.errors;
    EXPECT_TRUE(fs::is_regular_file(dir_.path() / c.file)) << c.project;
    EXPECT_NE(o.run.output.find("project: "), std::string::npos) << o.run.output;
    EXPECT_TRUE(fs::is_regular_file(dir_.path() / fs::path(c.file).replace_extension(".log")))
        << c.project;
  }
}

// --- The log ---

TEST_F(ConvertSafety, LogIsAppendedBesideTheProjectWithABannerPerRun) {
  for (int run = 0; run < 2; ++run) {
    const Outcome o = RunTool(Convert((out() / "plan.prj").string()), dir_.path());
    ASSERT_EQ(o.run.status, 0) << o.errors;
  }
  const std::string log = tessel::test::ReadTextFile((out() / "PLAN.log").string());
  std::size_t banners = 0;
  for (std::size_t at = log.find("Recording: " + recording_); at != std::string::npos;
       at = log.find("Recording: " + recording_, at + 1)) {
    ++banners;
  }
  EXPECT_EQ(banners, 2u) << log;
  EXPECT_NE(log.find("Command: tessel-cli convert"), std::string::npos);
  EXPECT_NE(log.find("Program Version"), std::string::npos);
  EXPECT_NE(log.find("RUN STATUS: complete"), std::string::npos);
  // A first run logs no error for a project file that was not there yet.
  EXPECT_EQ(log.find("could not be deleted"), std::string::npos);

  const Outcome o = RunTool({"convert", recording_, "--project", (out() / "other.prj").string(),
                         "--log", dir_.File("campaign.log")},
                        dir_.path());
  ASSERT_EQ(o.run.status, 0) << o.errors;
  EXPECT_FALSE(fs::exists(out() / "OTHER.log"));
  EXPECT_NE(tessel::test::ReadTextFile(dir_.File("campaign.log")).find("Recording: "),
            std::string::npos);
}

// --- Shared and damaged files in the project directory ---

TEST_F(ConvertSafety, DeviceConfigurationThatIsJunkOrALinkIsReplacedWhole) {
  const fs::path config = out() / "VeltraneDeviceCfg.Cfg";
  tessel::test::WriteWholeFile(config.string(), std::vector<std::uint8_t>(300, 0xFF));
  ASSERT_EQ(RunTool(Convert((out() / "a.prj").string()), dir_.path()).run.status, 0);
  const std::string rewritten = tessel::test::ReadTextFile(config.string());
  EXPECT_EQ(rewritten.rfind("[DEVICE ENABLE]\r\n", 0), 0u) << rewritten;

  // A link out of the project directory is replaced, its target left alone.
  fs::remove(config);
  tessel::test::WriteTextFile(dir_.File("elsewhere.cfg"), "[KEEP]\r\nkey=1\r\n");
  fs::create_symlink(dir_.path() / "elsewhere.cfg", config);
  ASSERT_EQ(RunTool(Convert((out() / "a.prj").string()), dir_.path()).run.status, 0);
  EXPECT_FALSE(fs::is_symlink(config));
  EXPECT_EQ(tessel::test::ReadTextFile(dir_.File("elsewhere.cfg")), "[KEEP]\r\nkey=1\r\n");
}

TEST_F(ConvertSafety, NextRunRemovesItsProjectsStaleTemporariesOnly) {
  tessel::test::WriteTextFile((out() / ".PLAN_STREAM_1.ARK.PLAN.tessel-tmp").string(), "torn");
  tessel::test::WriteTextFile((out() / ".PLAN.PRJ.PLAN.tessel-tmp").string(), "torn");
  tessel::test::WriteTextFile((out() / ".PLAN2.PRJ.PLAN2.tessel-tmp").string(), "other's");
  const Outcome o = RunTool(Convert((out() / "plan.prj").string()), dir_.path());
  ASSERT_EQ(o.run.status, 0) << o.errors;
  EXPECT_EQ(Temporaries(out()), std::vector<std::string>{".PLAN2.PRJ.PLAN2.tessel-tmp"});
  EXPECT_NE(tessel::test::ReadTextFile((out() / "PLAN.log").string())
                .find(".PLAN_STREAM_1.ARK.PLAN.tessel-tmp"),
            std::string::npos);
}

// --- Runs beside each other ---

TEST_F(ConvertSafety, OneOfFourRunsIntoOneProjectWritesItTheOthersStopAtOnce) {
  const std::string project = (out() / "plan.prj").string();
  // A lone run first (the files name their directory, so it writes into the same one).
  ASSERT_EQ(RunTool(Convert(project), dir_.path()).run.status, 0);
  const auto alone = FinalFiles(out());
  fs::remove_all(out());
  fs::create_directory(out());

  std::vector<std::unique_ptr<CliProcess>> runs;
  for (int i = 0; i < 4; ++i)
    runs.push_back(std::make_unique<CliProcess>(Convert(project), dir_.path(), Limits()));
  // The lock file names its holder: hold that run still until every other one ended,
  // so the four runs overlap however the machine schedules them.
  const fs::path lock = out() / "PLAN.PRJ.lock";
  int holder = 0;
  const bool held = WaitFor([&] {
    const std::string text = fs::exists(lock) ? tessel::test::ReadTextFile(lock.string()) : "";
    if (text.rfind("process ", 0) != 0) return false;
    holder = std::atoi(text.c_str() + 8);
    return holder > 0;
  });
  ASSERT_TRUE(held);
  ::kill(holder, SIGSTOP);
  int winners = 0;
  for (auto& run : runs) {
    if (run->pid() == holder) continue;
    const CliRun r = run->Wait();
    EXPECT_EQ(r.status, 1);
    const std::string errors = run->Errors();
    // A run that found the lock taken before its holder had written its name says so.
    const bool names_holder =
        errors.find("is in use: process " + std::to_string(holder)) != std::string::npos ||
        errors.find("is in use: another run is starting or ending") != std::string::npos;
    EXPECT_TRUE(names_holder) << errors;
    EXPECT_EQ(LineCount(errors), 1u) << errors;
  }
  ::kill(holder, SIGCONT);
  for (auto& run : runs) {
    if (run->pid() != holder) continue;
    EXPECT_EQ(run->Wait().status, 0) << run->Errors();
    ++winners;
  }
  EXPECT_EQ(winners, 1);
  EXPECT_TRUE(FinalFiles(out()) == alone);
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_TRUE(Temporaries(out()).empty());
}

TEST_F(ConvertSafety, EightProjectsInOneDirectoryAtOnceEqualLoneRuns) {
  const auto project = [this](int i) { return (out() / ("p" + std::to_string(i) + ".prj")).string(); };
  for (int i = 0; i < 8; ++i) ASSERT_EQ(RunTool(Convert(project(i)), dir_.path()).run.status, 0);
  const auto alone = FinalFiles(out());
  fs::remove_all(out());
  fs::create_directory(out());
  std::vector<std::unique_ptr<CliProcess>> runs;
  for (int i = 0; i < 8; ++i)
    runs.push_back(std::make_unique<CliProcess>(Convert(project(i)), dir_.path(), Limits()));
  for (auto& run : runs) EXPECT_EQ(run->Wait().status, 0) << run->Errors();
  EXPECT_TRUE(FinalFiles(out()) == alone);
  EXPECT_TRUE(Temporaries(out()).empty());
}

// --- Killed and stopped runs ---

// The time a lone run takes, to spread the signals over it.
double LoneRunSeconds(const std::vector<std::string>& args, const fs::path& directory) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunTool(args, directory).run.status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class ConvertSignals : public ConvertSafety {
 protected:
  ConvertSignals() {
    // A longer recording, so a signal often lands inside the packet loop.
    recording_ = MakeRecording(dir_.path(), "long.c10", 30.0, 2);
  }
};

TEST_F(ConvertSignals, KilledRunsLeaveAnEarlierCompleteConversionIntact) {
  const std::string project = (out() / "plan.prj").string();
  const double lone = LoneRunSeconds(Convert(project), dir_.path());
  const auto earlier = FinalFiles(out());
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, static_cast<std::int64_t>(lone * 1e6))(
            random));
    CliProcess run(Convert(project), dir_.path(), Limits());
    std::this_thread::sleep_for(delay);  // a random point of the run, not a synchronisation
    run.Signal(SIGKILL);
    run.Wait();
    EXPECT_TRUE(FinalFiles(out()) == earlier) << "seed " << seed;
  }
  // The next run removes the killed runs' temporaries and writes the same files.
  ASSERT_EQ(RunTool(Convert(project), dir_.path()).run.status, 0);
  EXPECT_TRUE(Temporaries(out()).empty());
  EXPECT_TRUE(FinalFiles(out()) == earlier);
}

TEST_F(ConvertSignals, StoppedRunsFinishTheirOutputsAndExitWithTheSignal) {
  const fs::path work = dir_.path() / "work";
  fs::create_directory(work);
  const std::string project = (work / "plan.prj").string();
  const double lone = LoneRunSeconds(Convert(project), dir_.path());
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGKILL}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      fs::remove_all(work);
      fs::create_directory(work);
      std::mt19937 random(seed * 100 + static_cast<unsigned>(signal));
      CliProcess run(Convert(project), dir_.path(), Limits());
      // Half the seeds wait for the packet loop's first progress line first.
      if (seed % 2 == 1) {
        WaitFor([&] { return run.Errors().find("packets") != std::string::npos; });
      }
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<std::int64_t>(0, static_cast<std::int64_t>(lone * 5e5))(
              random)));
      run.Signal(signal);
      const CliRun r = run.Wait();
      const std::string label = "signal " + std::to_string(signal) + " seed " +
                                std::to_string(seed) + ": " + run.Errors();
      if (signal == SIGKILL) {
        EXPECT_TRUE(r.signal == SIGKILL || r.status == 0) << label;
      } else {
        // Before the handler was installed the signal ends the process; after the run
        // ended it finds nothing to stop.
        EXPECT_TRUE(r.status == 128 + signal || r.status == 0 || r.signal == signal) << label;
      }
      for (const auto& [name, bytes] : FinalFiles(work)) {
        if (fs::path(name).extension() != ".ARK") continue;
        const Outcome ark = RunTool({"ark", (work / name).string()}, dir_.path());
        EXPECT_EQ(ark.run.status, 0) << label << " " << name << ": " << ark.errors;
      }
      const Outcome next = RunTool(Convert(project), dir_.path());
      EXPECT_EQ(next.run.status, 0) << label << next.errors;
      EXPECT_TRUE(Temporaries(work).empty()) << label;
    }
  }
}

TEST_F(ConvertSignals, InterruptedRunSaysAbortedInTheSummaryJsonAndLog) {
  const std::string project = (out() / "plan.prj").string();
  std::vector<std::string> args = Convert(project);
  args.push_back("--json");
  CliProcess run(args, dir_.path(), Limits());
  ASSERT_TRUE(WaitFor([&] { return run.Errors().find("packets") != std::string::npos; }));
  run.Signal(SIGINT);
  const CliRun r = run.Wait();
  if (r.status == 0) GTEST_SKIP() << "the run ended before the signal came";
  EXPECT_EQ(r.status, 130) << run.Errors();
  const auto json = nlohmann::json::parse(r.output, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << r.output;
  EXPECT_EQ(json.at("run").at("status"), "aborted");
  EXPECT_EQ(json.at("error").at("exit"), 130);
  EXPECT_NE(tessel::test::ReadTextFile((out() / "PLAN.log").string()).find("RUN STATUS: aborted"),
            std::string::npos);
  for (const auto& stream : json.at("run").at("streams")) {
    const Outcome ark = RunTool({"ark", stream.at("archive")}, dir_.path());
    EXPECT_EQ(ark.run.status, 0) << ark.errors;
  }
}

}  // namespace
