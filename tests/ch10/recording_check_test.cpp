// The first look at a file given as a recording.
#include "ch10/recording_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ch10/synthetic.h"
#include "common/test_files.h"

namespace tessel {
namespace {

using test::TempDir;

TEST(RecordingCheck, RefusesWhatIsNotAChapter10Recording) {
  TempDir dir;
  SynthOptions options;
  options.duration_seconds = 0.2;
  std::vector<std::uint8_t> good;
  ASSERT_TRUE(GenerateSyntheticRecording(options, good).ok);
  const std::uint32_t first = static_cast<std::uint32_t>(good[4] | good[5] << 8 |
                                                         good[6] << 16 | good[7] << 24);
  std::vector<std::uint8_t> bad_sum = good;
  bad_sum[22] ^= 0x01;
  // The setup record dropped: a recording of time and PCM packets only.
  std::vector<std::uint8_t> no_tmats(good.begin() + first, good.end());
  std::vector<std::uint8_t> short_file(good.begin(), good.begin() + 10);
  std::vector<std::uint8_t> text(200, 'x');

  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string says;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"good.c10", good, ""},
      {"empty.c10", {}, "the file is empty"},
      {"short.c10", short_file, "shorter than a packet header"},
      {"text.c10", text, "no packet sync pattern (0xEB25) at byte 0"},
      {"badsum.c10", bad_sum, "the packet header at byte 0 has a wrong checksum"},
      {"notmats.c10", no_tmats, "no TMATS setup record in its first packets"},
  };
  for (const Case& c : cases) {
    test::WriteWholeFile(dir.File(c.name), c.bytes);
    const std::string result = CheckChapter10Recording(dir.File(c.name));
    if (c.says.empty()) {
      EXPECT_EQ(result, "") << c.name;
    } else {
      EXPECT_EQ(result, "not a Chapter 10 recording: " + dir.File(c.name) + ": " + c.says);
    }
  }
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  EXPECT_EQ(CheckChapter10Recording(dir.File("fifo")),
            "cannot open " + dir.File("fifo") + ": not a regular file");
  EXPECT_EQ(CheckChapter10Recording(dir.File("none")),
            "cannot open " + dir.File("none") + ": No such file or directory");
}

}  // namespace
}  // namespace tessel
