// The error log: banners, the exact line format, the end, the path taken once, restarts,
// the buffered log and threads. Every test logs in a directory of its own.
#include "support/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/log_session.h"
#include "common/test_files.h"
#include "support/clock.h"
#include "support/format.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::LogSession;
using test::TempDir;

const char kStartBanner[] = "------------------PROGRAM START--------------------";
const char kEndBanner[] = "------------------PROGRAM END--------------------";

// Code and message of each line; lines without code and time have an empty code.
using Entries = std::vector<std::pair<std::string, std::string>>;

Entries CodesAndMessages(const std::vector<test::LogLine>& lines) {
  Entries entries;
  for (const test::LogLine& line : lines) entries.emplace_back(line.code, line.message);
  return entries;
}

TEST(Log, StartAndEndWriteTheirBanners) {
  TempDir dir;
  Log log("1.10", dir.File("Tessel.Log"));
  EXPECT_TRUE(log.open());
  EXPECT_EQ(log.path(), dir.File("Tessel.Log"));
  log.Write("work", 0);
  log.End();
  EXPECT_FALSE(log.open());
  EXPECT_EQ(log.path(), "");
  std::string text = test::ReadTextFile(dir.File("Tessel.Log"));
  EXPECT_EQ(CodesAndMessages(test::SplitLogText(text)), (Entries{{"000000", kStartBanner},
                                                                 {"000000", "Program Version 1.10"},
                                                                 {"000000", "work"},
                                                                 {"000000", kEndBanner}}))
      << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(LogPathIn(dir.path().string()), dir.File("Tessel.Log"));
}

TEST(Log, LineCarriesTheCodeTheTimeAndTheMessage) {
  struct Case {
    int code;
    std::string message;
    Entries expected;
  };
  const std::vector<Case> cases = {
      {0, "SETTING PRIORITY", {{"000000", "SETTING PRIORITY"}}},
      {5000, "abnormal", {{"005000", "abnormal"}}},
      {-1, "minus", {{"-00001", "minus"}}},
      {1234567, "wide", {{"1234567", "wide"}}},
      {255, "", {{"000255", ""}}},
      // Continuation lines carry no code and no time.
      {3, "first\r\nsecond\r\nthird", {{"000003", "first"}, {"", "second"}, {"", "third"}}},
  };
  for (const Case& c : cases) {
    LogSession log;
    log.log().Write(c.message, c.code);
    EXPECT_EQ(CodesAndMessages(log.Lines()), c.expected) << c.code << ": " << log.Text();
  }
}

TEST(Log, TimeIsTheClocksSplitTimeOfYear) {
  LogSession log;
  double before = log.log().ClockNow();
  log.log().Write("x", 0);
  double after = log.log().ClockNow();
  EXPECT_GT(before, 0.0);
  EXPECT_LE(after, kMaxTimeOfYear);
  ASSERT_EQ(log.Lines().size(), 1u);
  std::string entry = log.Lines()[0].time;
  int day = 0;
  int hours = 0;
  int minutes = 0;
  double seconds = 0.0;
  ASSERT_EQ(std::sscanf(entry.c_str(), "%d:%d:%d:%lf", &day, &hours, &minutes, &seconds), 4)
      << entry;
  double logged = day * 86400.0 + hours * 3600.0 + minutes * 60.0 + seconds;
  EXPECT_GE(logged, before - 0.000001);
  EXPECT_LE(logged, after + 0.000001);
}

TEST(Log, LongLinesAreWrittenWhole) {
  LogSession log;
  const std::string message(40000, 'L');
  log.log().Write(message, 7);
  EXPECT_EQ(CodesAndMessages(log.Lines()), (Entries{{"000007", message}}));
}

TEST(Log, AfterTheEndTheFileStaysAsItWas) {
  TempDir dir;
  Log log("1.10", dir.File("Tessel.Log"));
  log.End();
  log.End();  // ending twice is harmless
  std::string ended = test::ReadTextFile(dir.File("Tessel.Log"));
  log.Write("late", 0);
  EXPECT_EQ(test::ReadTextFile(dir.File("Tessel.Log")), ended);
  std::string error;
  EXPECT_FALSE(log.AttachFile(dir.File("other.log"), error));
  EXPECT_EQ(error, "the log is not open");
}

// A relative name is taken from the current directory once, at the start: lines reach
// that file whatever is current later, and nothing changes the current directory.
TEST(Log, ARelativeNameIsFixedAtTheStart) {
  TempDir dir;
  TempDir elsewhere;
  test::ScopedCurrentDirectory current(dir.path());
  Log log("1.10", "Tessel.Log");
  EXPECT_EQ(log.path(), dir.File("Tessel.Log"));
  fs::current_path(elsewhere.path());
  log.Write("still here", 0);
  EXPECT_EQ(fs::current_path(), elsewhere.path());
  EXPECT_NE(test::ReadTextFile(dir.File("Tessel.Log")).find("still here"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST(Log, RestartEmptiesThePreviousRunsLog) {
  TempDir dir;
  {
    Log first("1", dir.File("Tessel.Log"));
    first.Write("first run", 0);
  }
  {
    Log second("2", dir.File("Tessel.Log"));
    second.Write("second run", 0);
  }
  std::string text = test::ReadTextFile(dir.File("Tessel.Log"));
  EXPECT_EQ(text.find("first run"), std::string::npos);
  EXPECT_NE(text.find("second run"), std::string::npos);
  EXPECT_EQ(text.find("Program Version 1\r\n"), std::string::npos);
  EXPECT_NE(text.find(kEndBanner), std::string::npos);  // the destructor ended it
}

// The command line's log: lines wait in memory until a file is named, then go there
// after what an earlier run left in it.
TEST(Log, ABufferedLogWritesItsWaitingLinesOnceAttached) {
  TempDir dir;
  test::WriteTextFile(dir.File("run.log"), "earlier\r\n");
  Log log("1.10");
  log.Write("waiting", 0);
  EXPECT_EQ(log.path(), "");
  std::string error;
  EXPECT_FALSE(log.AttachFile(dir.path().string(), error));
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(log.AttachFile(dir.File("run.log"), error)) << error;
  EXPECT_EQ(log.path(), dir.File("run.log"));
  log.Write("after", 1);
  log.End();
  const std::vector<test::LogLine> lines =
      test::SplitLogText(test::ReadTextFile(dir.File("run.log")));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].message, "earlier");
  EXPECT_EQ(lines[1].message, kStartBanner);
  EXPECT_EQ(lines[3].message, "waiting");
  EXPECT_EQ(lines[4].message, "after");
  EXPECT_EQ(lines[5].message, kEndBanner);
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
  LogSession log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &log] {
      for (int i = 0; i < 100; ++i) log.log().Write("thread " + std::to_string(t) + " line", t);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<test::LogLine> lines = log.Lines();
  EXPECT_FALSE(lines.empty());
  for (const test::LogLine& line : lines) {
    ASSERT_EQ(line.code.size(), 6u) << line.message;
    EXPECT_EQ(line.message, std::string("thread ") + line.code.back() + " line");
  }
}

}  // namespace
}  // namespace tessel
