// The quality record's JSON: its members as the run summary documents them, in order,
// the record read back whole, and the refusals of JSON that is not a run's quality
// record, each naming what is wrong.
#include "run/quality_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/quality_sample.h"
#include "common/test_files.h"

namespace tessel {
namespace {

nlohmann::ordered_json Parse(const std::string& text) {
  nlohmann::ordered_json value = nlohmann::ordered_json::parse(text, nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << text;
  return value;
}

std::vector<std::string> Keys(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(QualityJson, MembersAreTheDocumentedOnesInOrder) {
  const QualityRecord record = test::SampleQualityRecord();
  const nlohmann::ordered_json q = Parse(QualityJsonText(record));
  EXPECT_EQ(Keys(q), (std::vector<std::string>{"recording", "streams"}));
  const nlohmann::ordered_json& r = q.at("recording");
  EXPECT_EQ(Keys(r), (std::vector<std::string>{
                         "file_bytes", "first_time", "last_time", "year", "bytes_skipped",
                         "skipped_ranges", "skipped", "bad_header_checksums", "bad_data_checksums",
                         "sequence_gaps", "time_packets"}));
  EXPECT_EQ(r.at("first_time").at("text").get<std::string>(), "100:01:00:00.000000");
  EXPECT_DOUBLE_EQ(r.at("first_time").at("seconds").get<double>(), test::kSampleStart);
  EXPECT_EQ(r.at("year").get<double>(), 2026);
  ASSERT_EQ(r.at("skipped").size(), 1U);
  EXPECT_EQ(Keys(r.at("skipped").at(0)),
            (std::vector<std::string>{"offset", "bytes", "reason", "time_before", "time_after"}));
  EXPECT_EQ(r.at("skipped").at(0).at("reason").get<std::string>(), test::kSampleSkipReason);
  EXPECT_EQ(r.at("skipped").at(0).at("time_after").at("text").get<std::string>(), "100:01:00:30.010000");
  EXPECT_EQ(Keys(r.at("sequence_gaps").at(0)),
            (std::vector<std::string>{"channel", "gaps", "packets_missing"}));
  EXPECT_EQ(Keys(r.at("time_packets")),
            (std::vector<std::string>{"source_channel", "used", "other_channels", "invalid",
                                      "out_of_order", "jumps"}));

  ASSERT_EQ(q.at("streams").size(), 2U);
  const nlohmann::ordered_json& s = q.at("streams").at(0);
  EXPECT_EQ(Keys(s), (std::vector<std::string>{
                         "stream", "channel", "video", "frame_period", "frames", "locked", "lost",
                         "missing", "missing_no_data", "not_written", "sfid_errors", "dropouts",
                         "percent_in_lock", "longest_dropout", "timeline", "timeline_merged"}));
  EXPECT_EQ(s.at("stream").get<double>(), 1);
  EXPECT_EQ(s.at("missing").get<double>(), 5200);  // 200 in the burst, 5 000 without data
  EXPECT_EQ(s.at("missing_no_data").get<double>(), 5000);
  EXPECT_EQ(s.at("not_written").get<double>(), 7);
  EXPECT_EQ(Keys(s.at("longest_dropout")),
            (std::vector<std::string>{"from", "to", "seconds", "missing"}));
  EXPECT_NEAR(s.at("longest_dropout").at("seconds").get<double>(), 5.0, 1e-6);
  const nlohmann::ordered_json& interval = s.at("timeline").at(1);
  EXPECT_EQ(Keys(interval), (std::vector<std::string>{"state", "from", "to", "locked", "lost"}));
  EXPECT_EQ(interval.at("state").get<std::string>(), "lost");
  EXPECT_EQ(interval.at("from").at("text").get<std::string>(), "100:01:00:30.000000");
  EXPECT_EQ(interval.at("lost").get<double>(), 200);
  EXPECT_FALSE(s.at("timeline_merged").get<bool>());
  EXPECT_TRUE(q.at("streams").at(1).at("timeline_merged").get<bool>());
}

TEST(QualityJson, WhatIsNotKnownIsNull) {
  QualityRecord record;
  StreamQuality stream;
  stream.stream = 1;
  stream.frame_period = std::nan("");
  record.streams.push_back(stream);
  const nlohmann::ordered_json q = Parse(QualityJsonText(record, -1));
  for (const char* key : {"first_time", "last_time", "year"}) {
    EXPECT_TRUE(q.at("recording").at(key).is_null()) << key;
  }
  EXPECT_TRUE(q.at("recording").at("time_packets").at("source_channel").is_null());
  EXPECT_TRUE(q.at("streams").at(0).at("longest_dropout").is_null());
  EXPECT_TRUE(q.at("streams").at(0).at("frame_period").is_null());
}

TEST(QualityJson, ARunSummaryReadsBackToTheSameRecord) {
  const QualityRecord record = test::SampleQualityRecord();
  const QualityReadResult read = ReadRunQuality(test::SampleRunJson(record));
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.record, record);

  QualityRecord empty;
  const QualityReadResult none = ReadRunQuality(test::SampleRunJson(empty));
  ASSERT_TRUE(none.ok()) << none.error;
  EXPECT_EQ(none.record, empty);
}

TEST(QualityJson, RecordsInMemoryReadBackWithoutText) {
  const QualityRecord record = test::SampleQualityRecord();
  // Integers held as signed numbers (as a document built in memory holds them).
  const QualityReadResult read = QualityFromJson(nlohmann::json::parse(QualityToJson(record).dump()));
  ASSERT_TRUE(read.ok()) << read.error;
  nlohmann::json built = QualityToJson(record);
  built.at("recording").at("file_bytes") = std::int64_t{50'000'000};
  const QualityReadResult signed_read = QualityFromJson(built);
  ASSERT_TRUE(signed_read.ok()) << signed_read.error;
  EXPECT_EQ(signed_read.record, record);
}

// Changes one member of the sample run summary.
std::string Edited(const std::function<void(nlohmann::json&)>& edit) {
  nlohmann::json run = nlohmann::json::parse(test::SampleRunJson(test::SampleQualityRecord()));
  edit(run);
  return run.dump();
}

TEST(QualityJson, WhatIsNotAQualityRecordIsRefusedWithTheReason) {
  struct Case {
    std::string name;
    std::string text;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {"not JSON", "converted 12 frames\n", "not JSON: parse error at line 1, column 1"},
      {"cut short", test::SampleRunJson(test::SampleQualityRecord()).substr(0, 300), "not JSON: "},
      {"two values", "{} {}", "not JSON: "},
      {"nested too deep", std::string(100, '[') + std::string(100, ']'),
       "not JSON: nested deeper than 32 levels"},
      {"not an object", "[1, 2]", "no quality record: not a run summary"},
      {"no quality", "{\"run\": {}}", "no quality record: the summary has no \"quality\" object"},
      {"quality null", "{\"run\": {}, \"quality\": null}", "no quality record: the summary has no"},
      {"quality not an object", "{\"quality\": 3}", "no quality record: quality: expected an object"},
      {"a member missing", Edited([](auto& j) { j["quality"]["recording"].erase("bytes_skipped"); }),
       "no quality record: quality.recording.bytes_skipped: missing"},
      {"a count negative", Edited([](auto& j) { j["quality"]["streams"][1]["frames"] = -4; }),
       "no quality record: quality.streams[1].frames: expected a whole number of 0 or more"},
      {"a count fractional", Edited([](auto& j) { j["quality"]["streams"][0]["locked"] = 2.5; }),
       "no quality record: quality.streams[0].locked: expected a whole number"},
      {"a channel too large",
       Edited([](auto& j) { j["quality"]["streams"][0]["channel"] = 1e10; }),
       "no quality record: quality.streams[0].channel: expected a whole number"},
      {"a channel out of range",
       Edited([](auto& j) { j["quality"]["streams"][0]["channel"] = 99'999'999'999LL; }),
       "no quality record: quality.streams[0].channel: out of range"},
      {"a text where a number goes",
       Edited([](auto& j) { j["quality"]["streams"][0]["percent_in_lock"] = "99"; }),
       "no quality record: quality.streams[0].percent_in_lock: expected a number"},
      {"a time without seconds",
       Edited([](auto& j) { j["quality"]["recording"]["first_time"] = {{"text", "x"}}; }),
       "no quality record: quality.recording.first_time.seconds: missing"},
      {"an interval without a time",
       Edited([](auto& j) { j["quality"]["streams"][0]["timeline"][2]["to"] = nullptr; }),
       "no quality record: quality.streams[0].timeline[2].to: expected a time"},
      {"an unknown state",
       Edited([](auto& j) { j["quality"]["streams"][0]["timeline"][0]["state"] = "LOCK"; }),
       "no quality record: quality.streams[0].timeline[0].state: expected lock, lost, no_data or "
       "mixed"},
      {"an interval ending before it starts",
       Edited([](auto& j) {
         auto& interval = j["quality"]["streams"][0]["timeline"][0];
         std::swap(interval["from"], interval["to"]);
       }),
       "no quality record: quality.streams[0].timeline[0]: ends before it starts"},
      {"skipped not an array",
       Edited([](auto& j) { j["quality"]["recording"]["skipped"] = nlohmann::json::object(); }),
       "no quality record: quality.recording.skipped: expected an array"},
      {"a flag not a flag", Edited([](auto& j) { j["quality"]["streams"][0]["video"] = 0; }),
       "no quality record: quality.streams[0].video: expected true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QualityReadResult read = ReadRunQuality(c.text);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.error.substr(0, c.error_start.size()), c.error_start) << read.error;
    EXPECT_EQ(read.error.find('\n'), std::string::npos) << read.error;
    EXPECT_EQ(read.record, QualityRecord{});
  }
}

TEST(QualityJson, FilesThatCannotBeReadAreNamedWithTheReason) {
  test::TempDir dir;
  const std::string missing = dir.File("missing.json");
  EXPECT_EQ(ReadRunQualityFile(missing).error,
            "cannot read " + missing + ": No such file or directory");
  EXPECT_EQ(ReadRunQualityFile(dir.path().string()).error,
            "cannot read " + dir.path().string() + ": Is a directory");

  const std::string text = dir.File("log.json");
  test::WriteTextFile(text, "not json");
  EXPECT_EQ(ReadRunQualityFile(text).error.rfind(text + " is not JSON: ", 0), 0U);
  const std::string no_quality = dir.File("setup.json");
  test::WriteTextFile(no_quality, "{\"run\": null}");
  EXPECT_EQ(ReadRunQualityFile(no_quality).error,
            no_quality + " has no quality record: the summary has no \"quality\" object");

  const std::string large = dir.File("large.json");
  {
    std::FILE* f = std::fopen(large.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, kMaxRunJsonBytes, SEEK_SET), 0);
    ASSERT_EQ(std::fputc(' ', f), ' ');
    std::fclose(f);
  }
  EXPECT_EQ(ReadRunQualityFile(large).error.rfind(large + " is not a run summary: ", 0), 0U);

  const std::string good = dir.File("run.json");
  test::WriteTextFile(good, test::SampleRunJson(test::SampleQualityRecord()));
  const QualityReadResult read = ReadRunQualityFile(good);
  EXPECT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.record.streams.size(), 2U);
}

}  // namespace
}  // namespace tessel
