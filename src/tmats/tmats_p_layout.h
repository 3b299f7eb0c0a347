// The minor frame of a TMATS P group laid out as the decom setup's words.
//
// TMATS counts a minor frame in words of F1 bits: MF1 words, the sync pattern counted
// as one word whatever its length, and word numbers (MFW1, IDC1) count from 1 = the
// first word after the pattern. The decom setup holds words of at most 16 bits:
//
// - F1 of 16 or less: the pattern fills n = ceil(pattern bits / F1) words of F1 bits
//   (the last one holding the rest of the pattern), then come the MF1 - 1 words.
// - F1 above 16: every word becomes ceil(F1 / 16) consecutive decom words, 16-bit
//   pieces from its most significant end and the remainder last (24 -> 16 + 8,
//   32 -> 16 + 16); the pattern is cut the same way (24 -> 16 + 8). The decom frame
//   then has exactly the TMATS frame's bits (MF2).
//
// Words of 3 to 32 bits are read; a frame needs at least 3 and at most 16 383 decom
// words. A TMATS layout outside these limits is refused with a readable reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

// Word lengths (F1) the converter reads, in bits.
inline constexpr int kTmatsMinWordBits = 3;
inline constexpr int kTmatsMaxWordBits = 32;
// The longest decom word: longer TMATS words are split into pieces of this length.
inline constexpr int kDecomPieceBits = 16;

struct PcmFrameLayout {
  bool ok = false;
  std::string refusal;          // why the words give no layout; empty when ok
  int word_length = 0;          // F1: bits of each TMATS word after the pattern
  int common_word_length = 0;   // the decom's common word length: F1, or 16 when split
  std::vector<int> word_bits;   // bits of each decom word, in frame order
  int pattern_words = 0;        // decom words the pattern fills
  int pieces_per_word = 1;      // decom words per TMATS word after the pattern
  std::int64_t frame_bits = 0;  // bits of the minor frame the decom words give
  // Which words were split, in words; empty when none was.
  std::string split_text;

  // The decom word (counted from 1) that holds bit `bit` (counted from the least
  // significant bit, 0) of TMATS word `word` (1 = the first word after the pattern),
  // and the bit's position in that decom word. Bits outside the word are taken as
  // the first decom word's, `start_bit` then as given.
  int DecomWord(int word, int bit, int& start_bit) const;
};

// The layout of MF1 `words` words of F1 `word_bits` bits with a sync pattern of
// `pattern_bits` bits (3..64).
PcmFrameLayout MakePcmFrameLayout(std::int64_t word_bits, std::int64_t words, int pattern_bits);

}  // namespace tessel
