// The campaign recipe of the README (examples/convert-campaign.sh): GNU parallel converts
// a directory of recordings, each into its own project, keeps a job log of the exit
// statuses, and a second run redoes only the failures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ch10/synthetic.h"
#include "common/test_files.h"

namespace {

namespace fs = std::filesystem;

// Exit status of the recipe run on `in` into `out`.
int RunRecipe(const fs::path& in, const fs::path& out) {
  const std::string command = "TESSEL_CLI='" + tessel::test::CliPath() + "' '" +
                              std::string(TESSEL_EXAMPLES_DIR) + "/convert-campaign.sh' '" +
                              in.string() + "' '" + out.string() + "' 2 >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Recording -> exit status, from the job log (the last entry of each command wins).
std::map<std::string, int> JobStatuses(const fs::path& joblog, int& entries) {
  std::map<std::string, int> statuses;
  std::istringstream lines(tessel::test::ReadTextFile(joblog.string()));
  std::string line;
  entries = 0;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream columns(line);
    for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
    if (fields.size() < 9) continue;
    ++entries;
    for (const char* name : {"a", "b", "c", "junk"}) {
      if (fields[8].find("/" + std::string(name) + ".c10") != std::string::npos)
        statuses[name] = std::stoi(fields[6]);
    }
  }
  return statuses;
}

TEST(Campaign, GnuParallelRecipeConvertsEachRecordingAndResumesTheFailures) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "GNU parallel is not installed (tools/setup-deps.sh installs it)";
  }
  tessel::test::TempDir dir;
  const fs::path in = dir.path() / "recordings";
  const fs::path out = dir.path() / "converted";
  fs::create_directory(in);
  tessel::SynthOptions options;
  options.duration_seconds = 0.5;
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_TRUE(tessel::WriteSyntheticRecording(options, (in / (std::string(name) + ".c10")).string()).ok);
  }
  tessel::test::WriteTextFile((in / "junk.c10").string(), "not a recording");

  EXPECT_EQ(RunRecipe(in, out), 1);  // GNU parallel: the number of failed jobs
  int entries = 0;
  std::map<std::string, int> statuses = JobStatuses(out / "convert.joblog", entries);
  EXPECT_EQ(entries, 4);
  EXPECT_EQ(statuses, (std::map<std::string, int>{{"a", 0}, {"b", 0}, {"c", 0}, {"junk", 1}}));
  for (const char* name : {"a", "b", "c"}) {
    const fs::path project = out / name;
    EXPECT_TRUE(fs::exists(project / (std::string(1, static_cast<char>(name[0] - 32)) + ".PRJ")));
    const auto json = nlohmann::json::parse(
        tessel::test::ReadTextFile((project / "summary.json").string()), nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << name;
    EXPECT_EQ(json.at("run").at("status"), "complete") << name;
  }
  const auto failed = nlohmann::json::parse(
      tessel::test::ReadTextFile((out / "junk" / "summary.json").string()), nullptr, false);
  ASSERT_FALSE(failed.is_discarded());
  EXPECT_EQ(failed.at("error").at("exit"), 1);

  // The failed recording replaced by a good one: the second run converts only it.
  ASSERT_TRUE(tessel::WriteSyntheticRecording(options, (in / "junk.c10").string()).ok);
  EXPECT_EQ(RunRecipe(in, out), 0);
  statuses = JobStatuses(out / "convert.joblog", entries);
  EXPECT_EQ(entries, 5);
  EXPECT_EQ(statuses.at("junk"), 0);
  EXPECT_TRUE(fs::exists(out / "junk" / "JUNK.PRJ"));
}

}  // namespace
