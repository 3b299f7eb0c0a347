#include "run/recording_damage_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel {
namespace {

RecordingDamage WithRanges(std::uint64_t count) {
  RecordingDamage damage;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::int64_t>(1000 * (i + 1));
    if (damage.skipped.size() < kMaxListedSkippedRanges) {
      damage.skipped.push_back({at, 24, kSkipBadSync});
    }
    damage.bytes_skipped += 24;
  }
  damage.skipped_places = count;
  return damage;
}

TEST(RecordingDamageText, LinesTellEachKindOfDamage) {
  RecordingDamage counted;
  counted.bad_header_checksums = 1;
  counted.bad_data_checksums = 3;
  counted.sequence_gaps = {{2, 1, 1}, {5, 4, 300}};
  counted.truncated_bytes = 10;  // the end's to tell

  struct Case {
    const char* name;
    RecordingDamage damage;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"undamaged", {}, {}},
      {"one range", WithRanges(1), {"skipped 24 bytes in 1 place", "  at byte 1000: 24 bytes, bad sync"}},
      {"counts", counted,
       {"bad header checksums: 1", "bad data checksums: 3 (the packets were converted)",
        "sequence gaps on channel 2: 1 gap, 1 packet missing",
        "sequence gaps on channel 5: 4 gaps, 300 packets missing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecordingDamageLines(c.damage), c.lines);
  }
}

// However many places, the lines stay few and the totals exact.
TEST(RecordingDamageText, ManyPlacesAreSummedUp) {
  const RecordingDamage damage = WithRanges(kMaxListedSkippedRanges + 5);
  const std::vector<std::string> lines = RecordingDamageLines(damage);
  ASSERT_EQ(lines.size(), kMaxDamageLines + 2);
  EXPECT_EQ(lines.front(), "skipped " + std::to_string(24 * (kMaxListedSkippedRanges + 5)) +
                               " bytes in " + std::to_string(kMaxListedSkippedRanges + 5) +
                               " places");
  EXPECT_EQ(lines.back(), "  and " + std::to_string(kMaxListedSkippedRanges + 5 - kMaxDamageLines) +
                              " more places");
  const Json json = RecordingDamageJson(damage);
  EXPECT_EQ(json.at("skipped_places"), kMaxListedSkippedRanges + 5);
  EXPECT_EQ(json.at("skipped").size(), kMaxListedSkippedRanges);
  EXPECT_TRUE(json.at("truncated_last_packet").is_null());
}

TEST(RecordingDamageText, JsonGivesEveryFact) {
  RecordingDamage damage = WithRanges(1);
  damage.truncated_offset = 5000;
  damage.truncated_bytes = 12;
  damage.bad_data_checksums = 2;
  damage.sequence_gaps = {{3, 1, 2}};
  const Json expected = Json::parse(R"({
    "bytes_skipped": 24, "skipped_places": 1,
    "skipped": [{"offset": 1000, "bytes": 24, "reason": "bad sync"}],
    "truncated_last_packet": {"offset": 5000, "bytes": 12},
    "bad_header_checksums": 0, "bad_data_checksums": 2,
    "sequence_gaps": [{"channel": 3, "gaps": 1, "packets_missing": 2}]})");
  EXPECT_EQ(RecordingDamageJson(damage), expected);
}

}  // namespace
}  // namespace tessel
