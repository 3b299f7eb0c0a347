// A hostile TMATS record of 65 536 lines: the line splitter keeps at most 32 768
// lines and every group table stays within its limit, however many groups the text
// names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "tmats/tmats_lines.h"
#include "tmats/tmats_p_group.h"
#include "tmats/tmats_tables.h"

namespace tessel {
namespace {

constexpr std::size_t kHostileLines = 65536;

// 64 enabled PCM channels, channel i on link Li, then M groups tying Li to format Fi.
std::string LinkedRecorder() {
  std::string text = "R-1\\N:65536;\n";
  for (int i = 1; i <= 64; ++i) {
    const std::string n = std::to_string(i);
    text += "R-1\\CHE-" + n + ":T;\nR-1\\TK1-" + n + ":" + n + ";\nR-1\\CDT-" + n + ":PCMIN;\n" +
            "R-1\\PDLN-" + n + ":L" + n + ";\n";
  }
  for (int i = 1; i <= 64; ++i) {
    const std::string n = std::to_string(i);
    text += "M-" + n + "\\ID:L" + n + ";\nM-" + n + "\\BB\\DLN:F" + n + ";\n";
  }
  return text;
}

// Lines naming group `i` until the text holds kHostileLines lines.
std::string Fill(std::string text, std::string (*line)(std::size_t i)) {
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  for (std::size_t i = 1; lines < kHostileLines; ++i, ++lines) text += line(i);
  return text;
}

struct Sizes {
  std::size_t channels = 0;
  std::size_t multiplexes = 0;
  std::size_t formats = 0;
  std::size_t buses = 0;
};

TEST(TmatsLimits, SixtyFiveThousandLinesKeepEveryTableWithinItsLimit) {
  struct Case {
    const char* what;
    std::string text;
    Sizes expected;
  };
  const std::vector<Case> cases = {
      {"channels",
       Fill("R-1\\N:65536;\n",
            [](std::size_t i) { return "R-1\\CHE-" + std::to_string(i) + ":T;\n"; }),
       {64, 0, 0, 0}},
      {"multiplexes",
       Fill(LinkedRecorder(),
            [](std::size_t i) {
              return "M-" + std::to_string(i) + "\\BB\\DLN:F" + std::to_string(i) + ";\n";
            }),
       {64, 64, 0, 0}},
      {"formats",
       Fill(LinkedRecorder(),
            [](std::size_t i) {
              return "P-" + std::to_string((i - 1) % 64 + 1) + "\\DLN:F" + std::to_string((i - 1) % 64 + 1) +
                     ";\n";
            }),
       {64, 64, 16, 0}},
      {"buses",
       Fill(LinkedRecorder(),
            [](std::size_t i) {
              return "B-" + std::to_string((i - 1) % 64 + 1) + "\\DLN:F" + std::to_string((i - 1) % 64 + 1) +
                     ";\n";
            }),
       {64, 64, 0, 8}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(static_cast<std::size_t>(std::count(c.text.begin(), c.text.end(), '\n')),
              kHostileLines)
        << c.what;
    TmatsSplitStats stats;
    EXPECT_LE(ParseTmatsText(c.text, &stats).size(), kTmatsMaxLines) << c.what;
    EXPECT_TRUE(stats.line_limit_reached) << c.what;

    TmatsTables tables;
    PGroupTable formats;
    static_cast<void>(LoadTmatsText(c.text, tables, PGroupHooks(formats)));
    EXPECT_EQ(tables.r.channels.size(), c.expected.channels) << c.what;
    EXPECT_EQ(tables.m.groups.size(), c.expected.multiplexes) << c.what;
    EXPECT_EQ(formats.groups.size(), c.expected.formats) << c.what;
    EXPECT_EQ(tables.b.groups.size(), c.expected.buses) << c.what;
  }
}

}  // namespace
}  // namespace tessel
