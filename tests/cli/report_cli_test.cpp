// tessel-cli report: the page made from a run's JSON summary is the library's page, and
// every refusal is one line with the reason and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/quality_sample.h"
#include "common/test_files.h"
#include "run/quality_page.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

class ReportCli : public ::testing::Test {
 protected:
  ReportCli() : record_(test::SampleQualityRecord()), run_json_(dir_.File("run.json")) {
    test::WriteTextFile(run_json_, test::SampleRunJson(record_));
  }

  test::TempDir dir_;
  QualityRecord record_;
  std::string run_json_;
};

TEST_F(ReportCli, WritesThePageOfTheSummaryWhereAsked) {
  int status = -1;
  const std::string page = dir_.File("quality page.html");
  const std::string output = test::RunCli("report " + run_json_ + " -o '" + page + "'", status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "wrote " + page + "\n");
  EXPECT_EQ(test::ReadTextFile(page), QualityPageHtml(record_, "run.json"));
}

TEST_F(ReportCli, WritesBesideTheSummaryOrToStandardOutput) {
  int status = -1;
  std::string output = test::RunCli("report " + run_json_, status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(test::ReadTextFile(dir_.File("run.html")), QualityPageHtml(record_, "run.json"));

  output = test::RunCli("report " + run_json_ + " -o -", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, QualityPageHtml(record_, "run.json"));
}

TEST_F(ReportCli, RefusesWhatIsNotARunsQualityRecordInOneLine) {
  const std::string not_json = dir_.File("notes.json");
  test::WriteTextFile(not_json, "frames 1200\n");
  const std::string no_quality = dir_.File("setup.json");
  test::WriteTextFile(no_quality, "{\"setup_files\": [], \"run\": null}\n");
  const std::string broken = dir_.File("broken.json");
  test::WriteTextFile(broken, "{\"quality\": {\"recording\": {}, \"streams\": []}}");
  struct Case {
    std::string arguments;
    int status;
    std::string line_start;
  };
  const std::vector<Case> cases = {
      {"report " + not_json, 1, "tessel-cli report: " + not_json + " is not JSON: parse error"},
      {"report " + no_quality, 1,
       "tessel-cli report: " + no_quality +
           " has no quality record: the summary has no \"quality\" object"},
      {"report " + broken, 1,
       "tessel-cli report: " + broken +
           " has no quality record: quality.recording.file_bytes: missing"},
      {"report " + dir_.File("none.json"), 1,
       "tessel-cli report: cannot read " + dir_.File("none.json") + ": No such file or directory"},
      {"report " + run_json_ + " -o " + dir_.File("no/page.html"), 1,
       "tessel-cli report: cannot create " + dir_.File("no/page.html") + ": No such file"},
      {"report", 2, "tessel-cli report: no run summary named: usage: tessel-cli report RUN.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    int status = -1;
    const std::string output = test::RunCli(c.arguments, status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(output.rfind(c.line_start, 0), 0U) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
  }
  EXPECT_FALSE(fs::exists(dir_.File("notes.html")));
  EXPECT_FALSE(fs::exists(dir_.File("setup.html")));
}

}  // namespace
}  // namespace tessel
