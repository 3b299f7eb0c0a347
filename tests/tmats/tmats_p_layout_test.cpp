#include "tmats/tmats_p_layout.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace tessel {
namespace {

// The decom words of a layout, runs of equal lengths written "16x3".
std::string Runs(const std::vector<int>& bits) {
  std::string text;
  for (std::size_t i = 0; i < bits.size();) {
    std::size_t j = i;
    while (j < bits.size() && bits[j] == bits[i]) ++j;
    text += (text.empty() ? "" : " ") + std::to_string(bits[i]) + "x" + std::to_string(j - i);
    i = j;
  }
  return text;
}

TEST(PcmFrameLayout, WordsOfTheTmatsFrame) {
  struct Case {
    int f1;
    int mf1;
    int pattern;
    const char* words;  // runs of decom word lengths
    int pattern_words;
    int common;
  };
  const std::vector<Case> cases = {
      // Up to 16 bits: the pattern in F1-bit words, the last one zero-filled.
      {16, 64, 32, "16x65", 2, 16},
      {16, 2, 32, "16x3", 2, 16},
      {12, 100, 24, "12x101", 2, 12},
      {10, 64, 32, "10x67", 4, 10},
      {8, 33, 24, "8x35", 3, 8},
      {3, 10, 3, "3x10", 1, 3},
      // Longer words: 16-bit pieces, the rest last; the pattern cut the same way.
      {24, 10, 24,
       "16x1 8x1 16x1 8x1 16x1 8x1 16x1 8x1 16x1 8x1 16x1 8x1 16x1 8x1 16x1 8x1 "
       "16x1 8x1 16x1 8x1",
       2, 16},
      {32, 4, 32, "16x8", 2, 16},
      {17, 3, 16, "16x2 1x1 16x1 1x1", 1, 16},
      {20, 2, 64, "16x5 4x1", 4, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("F1 " + std::to_string(c.f1) + ", MF1 " + std::to_string(c.mf1) + ", pattern " +
                 std::to_string(c.pattern));
    const PcmFrameLayout layout = MakePcmFrameLayout(c.f1, c.mf1, c.pattern);
    ASSERT_TRUE(layout.ok) << layout.refusal;
    EXPECT_EQ(Runs(layout.word_bits), c.words);
    EXPECT_EQ(layout.pattern_words, c.pattern_words);
    EXPECT_EQ(layout.common_word_length, c.common);
    EXPECT_EQ(layout.frame_bits,
              std::accumulate(layout.word_bits.begin(), layout.word_bits.end(), 0LL));
    if (c.f1 > 16) {
      // The TMATS frame's bits exactly: MF2 = (MF1 - 1) x F1 + pattern.
      EXPECT_EQ(layout.frame_bits, (c.mf1 - 1) * c.f1 + c.pattern);
      EXPECT_FALSE(layout.split_text.empty());
    } else {
      EXPECT_TRUE(layout.split_text.empty());
    }
  }
  EXPECT_EQ(MakePcmFrameLayout(24, 10, 24).split_text,
            "each of the 9 words after the sync pattern is read as 2 decom words (16 + 8 bits), "
            "the 24-bit sync pattern as 2 (16 + 8 bits)");
}

TEST(PcmFrameLayout, RefusesWhatGivesNoFrame) {
  struct Case {
    std::int64_t f1;
    std::int64_t mf1;
    int pattern;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {0, 64, 32, "F1 0: words of 0 bits; words of 3 to 32 bits are read"},
      {1, 64, 32, "F1 1: words of 1 bits; words of 3 to 32 bits are read"},
      {2, 64, 32, "F1 2: words of 2 bits; words of 3 to 32 bits are read"},
      {33, 64, 32, "F1 33: words of 33 bits; words of 3 to 32 bits are read"},
      {64, 64, 32, "F1 64: words of 64 bits; words of 3 to 32 bits are read"},
      {16, 1, 32, "MF1 1: a minor frame holds its sync pattern and at least one more word"},
      {16, 0, 32, "MF1 0: a minor frame holds its sync pattern and at least one more word"},
      {16, -5, 32, "MF1 -5: a minor frame holds its sync pattern and at least one more word"},
      {16, 2, 16, "MF1 2 makes a minor frame of 2 words; at least 3 are needed"},
      {16, 16383, 32,
       "MF1 16383 words of 16 bits make 16384 decom words. Words Per Minor Frame MUST be less "
       "than 16383"},
      {32, 8193, 16,
       "MF1 8193 words of 32 bits make 16385 decom words. Words Per Minor Frame MUST be less than "
       "16383"},
      {16, 2147483647, 32,
       "MF1 2147483647 words of 16 bits make 2147483648 decom words. Words Per Minor Frame MUST "
       "be less than 16383"},
  };
  for (const Case& c : cases) {
    const PcmFrameLayout layout = MakePcmFrameLayout(c.f1, c.mf1, c.pattern);
    EXPECT_FALSE(layout.ok) << c.reason;
    EXPECT_EQ(layout.refusal, c.reason);
    EXPECT_TRUE(layout.word_bits.empty());
  }
  // The largest frames that fit.
  EXPECT_TRUE(MakePcmFrameLayout(16, 16382, 32).ok);
  EXPECT_TRUE(MakePcmFrameLayout(32, 8191, 32).ok);
}

TEST(PcmFrameLayout, WordNumbersNameTheDecomWordHoldingTheBit) {
  struct Case {
    int f1;
    int pattern;
    int word;  // TMATS word, 1 = after the pattern
    int bit;   // from the word's LSB
    int decom_word;
    int start_bit;
  };
  const std::vector<Case> cases = {
      {16, 32, 1, 5, 3, 5},  // after two pattern words
      {16, 32, 7, 15, 9, 15},
      {12, 24, 1, 3, 3, 3},
      {8, 24, 2, 7, 5, 7},
      // 24-bit words (16 + 8): bits 23..8 in the first piece, 7..0 in the second.
      {24, 24, 1, 23, 3, 15},
      {24, 24, 1, 8, 3, 0},
      {24, 24, 1, 7, 4, 7},
      {24, 24, 2, 1, 6, 1},
      // 32-bit words (16 + 16).
      {32, 32, 1, 31, 3, 15},
      {32, 32, 1, 15, 4, 15},
      {32, 16, 3, 0, 7, 0},
      // A bit outside the word: its first piece, the bit as given.
      {24, 24, 1, 24, 3, 24},
      {24, 24, 1, -1, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("F1 " + std::to_string(c.f1) + " word " + std::to_string(c.word) + " bit " +
                 std::to_string(c.bit));
    const PcmFrameLayout layout = MakePcmFrameLayout(c.f1, 20, c.pattern);
    ASSERT_TRUE(layout.ok);
    int start_bit = -99;
    EXPECT_EQ(layout.DecomWord(c.word, c.bit, start_bit), c.decom_word);
    EXPECT_EQ(start_bit, c.start_bit);
  }
}

}  // namespace
}  // namespace tessel
