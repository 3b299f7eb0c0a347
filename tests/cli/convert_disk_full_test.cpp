// tessel-cli convert on a full disk: the command runs in a child process whose files
// may not grow beyond a limit (RLIMIT_FSIZE, with SIGXFSZ ignored so a write past the
// limit fails with EFBIG as on a full disk). For limits just below each output file's
// size, every file that did not fit is reported (setup files as not written, archives
// as incomplete), every file reported written holds the same bytes as without a limit,
// and the exit status says the conversion failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "ch10/synthetic.h"
#include "common/test_files.h"

namespace {

namespace fs = std::filesystem;

using tessel::test::CliLimits;
using tessel::test::CliRun;

// Runs tessel-cli with `args` in `directory`, files limited to `limit` bytes (no limit
// when negative).
CliRun RunLimited(const std::vector<std::string>& args, const fs::path& directory,
                  std::int64_t limit) {
  CliLimits limits;
  limits.file_bytes = limit;
  return tessel::test::RunCliLimited(args, directory, limits);
}

// What one run reports: every file (setup files and archives) and whether it is whole.
struct Reported {
  bool parsed = false;
  std::map<std::string, bool> whole;  // path -> reported written / archive_ok
  std::set<std::string> incomplete_archives;
};

Reported ReadReport(const std::string& output) {
  Reported r;
  const auto json = nlohmann::json::parse(output, nullptr, false);
  if (json.is_discarded()) return r;
  r.parsed = true;
  for (const auto& file : json.at("setup_files")) r.whole[file.at("path")] = file.at("written");
  const auto& run = json.at("run");
  if (run.is_null()) return r;  // no run was made
  for (const auto& stream : run.at("streams")) {
    if (stream.at("archive").is_string()) r.whole[stream.at("archive")] = stream.at("archive_ok");
  }
  for (const auto& path : run.at("incomplete_archives")) r.incomplete_archives.insert(path);
  return r;
}

TEST(ConvertDiskFull, EveryFileThatDoesNotFitIsReportedAndWrittenFilesAreWhole) {
  tessel::test::TempDir dir;
  tessel::SynthOptions options;
  // An archive larger than the DDbase file (328 380 bytes), so that some limit lets
  // every setup file through and stops the archive only.
  options.duration_seconds = 3.0;
  options.pcm[0].bit_rate = 1'000'000;
  ASSERT_TRUE(tessel::WriteSyntheticRecording(options, dir.File("flight.c10")).ok);
  const std::vector<std::string> args = {"convert", dir.File("flight.c10"), "--project",
                                         (dir.path() / "out" / "flight.prj").string(), "--json"};

  // Without a limit: every file is whole; their sizes give the limits to try.
  fs::create_directory(dir.path() / "out");
  const CliRun free_run = RunLimited(args, dir.path(), -1);
  ASSERT_EQ(free_run.status, 0) << free_run.output;
  const Reported free_report = ReadReport(free_run.output);
  ASSERT_TRUE(free_report.parsed) << free_run.output;
  std::map<std::string, std::uintmax_t> sizes;
  std::map<std::string, std::vector<std::uint8_t>> contents;
  for (const auto& [path, whole] : free_report.whole) {
    ASSERT_TRUE(whole) << path;
    const std::string name = fs::path(path).filename().string();
    sizes[name] = fs::file_size(path);
    contents[name] = tessel::test::ReadWholeFile(path);
  }
  ASSERT_GE(sizes.size(), 6U);  // PDbase ASCII and binary, DDbase, project, device file, archive
  ASSERT_GT(sizes.at("FLIGHT_STREAM_1.ARK"), sizes.at("FLIGHT_1.B72"));

  std::set<std::uintmax_t> limits = {0};
  for (const auto& [name, size] : sizes) {
    if (size > 0) limits.insert(size - 1);
  }
  for (const std::uintmax_t limit : limits) {
    fs::remove_all(dir.path() / "out");
    fs::create_directory(dir.path() / "out");
    const CliRun run = RunLimited(args, dir.path(), static_cast<std::int64_t>(limit));
    const Reported report = ReadReport(run.output);
    ASSERT_TRUE(report.parsed) << "limit " << limit << ": " << run.output;
    bool any_too_big = false;
    for (const auto& [name, size] : sizes) {
      const std::string path = (dir.path() / "out" / name).string();
      const bool fits = size <= limit;
      any_too_big = any_too_big || !fits;
      const auto found = report.whole.find(path);
      // A setup file that did not fit may end the road before the run: then the run
      // reports no archive, and no archive exists.
      if (found == report.whole.end()) {
        EXPECT_FALSE(fs::exists(path) && fs::file_size(path) > 0 && !fits)
            << "limit " << limit << ": unreported file " << name;
        continue;
      }
      EXPECT_EQ(found->second, fits) << "limit " << limit << ": " << name;
      if (found->second) {
        // The same bytes as without a limit: nothing of it was lost.
        EXPECT_TRUE(tessel::test::ReadWholeFile(path) == contents.at(name))
            << "limit " << limit << ": " << name;
      } else if (fs::path(name).extension() == ".ARK") {
        EXPECT_TRUE(report.incomplete_archives.count(path)) << "limit " << limit;
        // An archive the disk cut short ends at its last whole record: it reads back.
        if (fs::exists(path)) {
          EXPECT_EQ(RunLimited({"ark", path}, dir.path(), -1).status, 0) << "limit " << limit;
        }
      }
    }
    EXPECT_EQ(run.status != 0, any_too_big) << "limit " << limit << ": " << run.output;
  }
}

}  // namespace
