#include "tmats/tmats_p_layout.h"

#include <algorithm>

#include "setup/decom_setup.h"

namespace tessel {

namespace {

std::string Number(std::int64_t value) {
  return std::to_string(value);
}

// The 16-bit pieces of a word of `bits` bits, most significant first, the rest last.
std::vector<int> Pieces(int bits) {
  std::vector<int> pieces;
  for (int left = bits; left > 0; left -= kDecomPieceBits) {
    pieces.push_back(std::min(left, kDecomPieceBits));
  }
  return pieces;
}

// "16 + 8 bits".
std::string PiecesText(const std::vector<int>& pieces) {
  std::string text;
  for (const int bits : pieces) text += (text.empty() ? "" : " + ") + Number(bits);
  return text + " bits";
}

PcmFrameLayout Refuse(PcmFrameLayout layout, std::string reason) {
  layout.ok = false;
  layout.refusal = std::move(reason);
  layout.word_bits.clear();
  return layout;
}

}  // namespace

int PcmFrameLayout::DecomWord(int word, int bit, int& start_bit) const {
  const int before = pattern_words + (word - 1) * pieces_per_word;  // decom words before it
  start_bit = bit;
  if (pieces_per_word <= 1) return before + 1;
  // The piece holding the bit: pieces cover the word's bits from its most significant
  // end, 16 at a time.
  if (bit < 0 || bit >= word_length) return before + 1;
  const int piece = (word_length - 1 - bit) / kDecomPieceBits;
  const int lowest = std::max(word_length - kDecomPieceBits * (piece + 1), 0);
  start_bit = bit - lowest;
  return before + piece + 1;
}

PcmFrameLayout MakePcmFrameLayout(std::int64_t word_bits, std::int64_t words, int pattern_bits) {
  PcmFrameLayout layout;
  if (word_bits < kTmatsMinWordBits || word_bits > kTmatsMaxWordBits) {
    return Refuse(std::move(layout), "F1 " + Number(word_bits) + ": words of " + Number(word_bits) +
                                         " bits; words of " + Number(kTmatsMinWordBits) + " to " +
                                         Number(kTmatsMaxWordBits) + " bits are read");
  }
  if (words < 2) {
    return Refuse(std::move(layout),
                  "MF1 " + Number(words) +
                      ": a minor frame holds its sync pattern and at least one more word");
  }
  const int length = static_cast<int>(word_bits);
  const bool split = length > kDecomPieceBits;
  const std::vector<int> word_pieces = split ? Pieces(length) : std::vector<int>{length};
  std::vector<int> pattern_pieces;
  if (split) {
    pattern_pieces = Pieces(pattern_bits);
  } else {
    pattern_pieces.assign(static_cast<std::size_t>((pattern_bits + length - 1) / length), length);
  }
  const std::int64_t decom_words = static_cast<std::int64_t>(pattern_pieces.size()) +
                                   (words - 1) * static_cast<std::int64_t>(word_pieces.size());
  if (decom_words > kDecomMaxWords) {
    return Refuse(std::move(layout), "MF1 " + Number(words) + " words of " + Number(length) +
                                         " bits make " + Number(decom_words) +
                                         " decom words. Words Per Minor Frame MUST be less than " +
                                         Number(kDecomMaxWords));
  }
  if (decom_words < 3) {
    return Refuse(std::move(layout), "MF1 " + Number(words) + " makes a minor frame of " +
                                         Number(decom_words) + " words; at least 3 are needed");
  }

  layout.word_length = length;
  layout.common_word_length = split ? kDecomPieceBits : length;
  layout.pattern_words = static_cast<int>(pattern_pieces.size());
  layout.pieces_per_word = static_cast<int>(word_pieces.size());
  layout.word_bits = pattern_pieces;
  layout.word_bits.reserve(static_cast<std::size_t>(decom_words));
  for (std::int64_t w = 1; w < words; ++w) {
    layout.word_bits.insert(layout.word_bits.end(), word_pieces.begin(), word_pieces.end());
  }
  for (const int bits : layout.word_bits) layout.frame_bits += bits;
  if (split) {
    layout.split_text =
        "each of the " + Number(words - 1) + " words after the sync pattern is read as " +
        Number(layout.pieces_per_word) + " decom words (" + PiecesText(word_pieces) + "), the " +
        Number(pattern_bits) + "-bit sync pattern as " + Number(layout.pattern_words) + " (" +
        PiecesText(pattern_pieces) + ")";
  }
  layout.ok = true;
  return layout;
}

}  // namespace tessel
