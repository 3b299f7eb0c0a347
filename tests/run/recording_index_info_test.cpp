// The info row about a recording's index packets: each status's text, and the walk's
// count kept where no index is found and replaced by the index's own where one is.
#include "run/recording_index_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ch10/synthetic.h"
#include "common/test_files.h"

namespace tessel {
namespace {

TEST(RecordingIndexInfo, TextOfEachStatus) {
  const struct {
    const char* name;
    RecordingIndexInfo info;
    const char* text;
    const char* status;
  } cases[] = {
      {"found", {IndexStatus::Found, "", 3, 5'120, 40, 900},
       "3 (root at offset 5120, 40 node entries)", "found"},
      {"none", {IndexStatus::Absent, "the last packet is not a root", 0, -1, 0, 4'096}, "none",
       "absent"},
      {"met but not at the end", {IndexStatus::Absent, "no whole packet ends there", 2},
       "2, not used: no whole packet ends there", "absent"},
      {"refused", {IndexStatus::Refused, "the chain loops", 4}, "4, refused: the chain loops",
       "refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecordingIndexText(c.info), c.text);
    EXPECT_STREQ(IndexStatusName(c.info.status), c.status);
  }
}

TEST(RecordingIndexInfo, IndexCountsReplaceTheWalksOnlyWhenFound) {
  test::TempDir dir;
  SynthOptions options;
  options.duration_seconds = 3;
  options.index = true;
  const std::string indexed = dir.File("indexed.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, indexed).ok);
  const RecordingIndexResult read = ReadRecordingIndex(indexed);
  ASSERT_EQ(read.status, IndexStatus::Found) << read.reason;
  const RecordingIndexInfo found = ReadRecordingIndexInfo(indexed, 99);
  EXPECT_EQ(found.status, IndexStatus::Found);
  EXPECT_EQ(found.packets, static_cast<std::int64_t>(read.index.packets()));
  EXPECT_EQ(found.root_offset, read.index.root_offset());
  EXPECT_EQ(found.node_entries, static_cast<std::int64_t>(read.index.entries.size()));
  EXPECT_EQ(found.bytes_read, read.bytes_read);

  // Cut inside its last root: the packets the walk met are kept, with the reason.
  std::vector<std::uint8_t> bytes = test::ReadWholeFile(indexed);
  bytes.erase(bytes.end() - 4, bytes.end());
  const std::string cut = dir.File("cut.c10");
  test::WriteWholeFile(cut, bytes);
  const RecordingIndexInfo absent = ReadRecordingIndexInfo(cut, 2);
  EXPECT_EQ(absent.status, IndexStatus::Absent);
  EXPECT_EQ(absent.packets, 2);
  EXPECT_EQ(absent.root_offset, -1);
  EXPECT_EQ(absent.reason, "no whole packet ends at the end of the file");
}

}  // namespace
}  // namespace tessel
