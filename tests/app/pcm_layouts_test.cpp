// Every PCM layout Tessel reads, end to end from a generated recording through its TMATS,
// the stream setup and the conversion to the archive: mode (throughput, packed,
// unpacked) x alignment (16, 32 bits) x word bits (8, 10, 12, 16, 24) x sync pattern
// bits (16, 24, 32) x the subframe counter's word named by MFW1 or by IDC1 alone.
//
// Each recording carries a few dozen minor frames of four subframes, the counter in the
// second word after the pattern; throughput recordings carry bursts of noise between
// frames. Every frame the stream sent must be in the archive, in order, word for word as
// the generator made it (words above 16 bits as their 16-bit pieces), with its subframe
// ID; only the last frame, which the synchroniser never holds two frames' worth of bits
// for, and the frames of a last incomplete record may be missing. The archive of each
// cell holds the same words as the packed, 16-bit-aligned recording of the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ch10/synthetic.h"
#include "common/app_fixture.h"
#include "dialogs/pcm_stream_page.h"
#include "pcm/archive_reader.h"
#include "run/conversion_run.h"

namespace tessel {
namespace {

using test::AppTest;

constexpr int kSubframes = 4;
constexpr int kCounterWord = 2;  // after the pattern, from 1
constexpr std::int64_t kBitRate = 100'000;
constexpr int kFrames = 40;

struct Cell {
  SynthPacking packing;
  bool align32;
  int word_bits;
  int sync_bits;
  SynthSfidAttributes attributes;
};

std::string Name(const Cell& c) {
  const char* mode = c.packing == SynthPacking::Throughput ? "throughput"
                     : c.packing == SynthPacking::Packed   ? "packed"
                                                           : "unpacked";
  const char* align = c.packing == SynthPacking::Throughput ? "" : c.align32 ? "/32" : "/16";
  return std::string(mode) + align + ", " + std::to_string(c.word_bits) + "-bit words, " +
         std::to_string(c.sync_bits) + "-bit sync, counter by " +
         (c.attributes == SynthSfidAttributes::Idc ? "IDC1" : "MFW1");
}

// Words per minor frame (pattern words included) that make the frame a whole number of
// 16-bit words: the throughput chunks then hold exactly one frame each.
int WordsPerFrame(int word_bits, int sync_bits) {
  if (word_bits <= 16) return 32;
  for (int words = 16;; ++words) {
    if ((sync_bits + (words - 1) * word_bits) % 16 == 0) return words;
  }
}

SynthPcmStream Stream(const Cell& c) {
  SynthPcmStream s;
  s.bit_rate = kBitRate;
  s.word_length = c.word_bits;
  s.words_per_frame = WordsPerFrame(c.word_bits, c.sync_bits);
  s.subframes = kSubframes;
  s.sfid_word = kCounterWord;
  s.sfid_attributes = c.attributes;
  s.pattern_length = c.sync_bits;
  s.pattern = c.sync_bits == 16 ? 0xEB90 : c.sync_bits == 24 ? 0xFAF320 : 0xFE6B2840;
  s.packing = c.packing;
  s.align32 = c.align32;
  return s;
}

// Appends a word of `bits` bits as the decom reads it: one word up to 16 bits, else
// 16-bit pieces from its most significant end, the rest last.
void AppendDecomWords(std::uint64_t value, int bits, std::vector<std::uint16_t>& out) {
  if (bits <= 16) {
    out.push_back(static_cast<std::uint16_t>(value));
    return;
  }
  for (int left = bits; left > 0; left -= 16) {
    const int piece = std::min(left, 16);
    out.push_back(static_cast<std::uint16_t>((value >> (left - piece)) & ((1U << piece) - 1U)));
  }
}

// The decom words of minor frame `frame` as the generator made it.
std::vector<std::uint16_t> ExpectedFrame(const SynthPcmStream& s, std::int64_t frame) {
  const int wl = s.word_length;
  const bool long_words = wl > 16;
  const int n = long_words ? 1 : (s.pattern_length + wl - 1) / wl;
  const int pattern_bits = long_words ? s.pattern_length : wl;
  std::vector<std::uint16_t> words;
  for (int j = 0; j < s.words_per_frame; ++j) {
    if (j < n) {
      // Pattern bits from the most significant, zero-filled to whole words.
      std::uint64_t value = 0;
      for (int b = 0; b < pattern_bits; ++b) {
        const int p = j * pattern_bits + b;
        value = (value << 1) |
                (p < s.pattern_length ? (s.pattern >> (s.pattern_length - 1 - p)) & 1U : 0U);
      }
      AppendDecomWords(value, pattern_bits, words);
    } else if (j == n + s.sfid_word - 1) {
      AppendDecomWords(static_cast<std::uint64_t>(frame % s.subframes), wl, words);
    } else {
      AppendDecomWords(SyntheticWordValue(0, frame, j, wl), wl, words);
    }
  }
  return words;
}

class PcmLayoutsTest : public AppTest {
 protected:
  struct Converted {
    StreamOutcome outcome;
    std::int64_t frames_sent = 0;
    std::int64_t noise_bursts = 0;
    std::vector<std::int64_t> noise_frames;
    int frames_per_record = 0;
    std::vector<std::vector<std::uint16_t>> archive;  // the archive's frames, in order
    std::vector<int> subframe_ids;
  };

  Converted Convert(const SynthOptions& options) {
    Converted c;
    const std::string recording = log.dir().File("layout.c10");
    const SynthResult written = WriteSyntheticRecording(options, recording);
    EXPECT_TRUE(written.ok) << written.error;
    c.frames_sent = written.streams.at(0).frames;
    c.noise_bursts = written.streams.at(0).noise_bursts;
    c.noise_frames = written.streams.at(0).noise_frames;
    // Load, then the stream set up from the recording's TMATS as the setup page does.
    state = std::make_unique<RunState>(log.op());
    state->Ch10FileName = recording;
    state->ProjectDirectory = log.dir().path().string();
    state->ProjectTitle = "LAYOUT";
    test::Report(
        ReadTmatsFromRecording(recording, false, state->tmats, PGroupHooks(state->pgroups)).notes);
    streamconfiginfostruct& config = state->config();
    config.NumStreams = 1;
    config.Streams[0].ChannelId = written.streams.at(0).channel_id;
    config.Streams[0].DataType = kTmatsChannelPcm;
    const auto page = PcmStreamInfoPage::Create(*state, 0);
    const pgroupstruct* format = FindStreamPGroup(state->pgroups, config.Streams[0].ChannelId);
    EXPECT_NE(format, nullptr);
    if (format == nullptr) return c;
    EXPECT_EQ(format->LayoutRefusal, "");
    c.frames_per_record = config.PcmSetups[0].DecomSetup.FramesPerInterrupt;
    {
      const std::unique_ptr<ConversionRun> opened = ConversionRun::Open(*state);
      ConversionRun& run = *opened;
      run.Run();
      run.Finish();
      c.outcome = run.summary().streams.at(0);
    }
    ArkReader reader;
    EXPECT_TRUE(reader.Open(c.outcome.archive)) << reader.error();
    for (std::int64_t r = 0; r < reader.record_count(); ++r) {
      ArkRecord record;
      EXPECT_TRUE(reader.ReadRecord(r, record));
      for (const ArkFrame& frame : record.frames) {
        c.archive.push_back(frame.words);
        c.subframe_ids.push_back(frame.header.subframe_id);
      }
    }
    return c;
  }
};

TEST_F(PcmLayoutsTest, EveryLayoutConvertsEveryFrame) {
  std::vector<Cell> cells;
  for (const int word_bits : {8, 10, 12, 16, 24}) {
    for (const int sync_bits : {16, 24, 32}) {
      for (const SynthSfidAttributes attributes :
           {SynthSfidAttributes::Mfw1, SynthSfidAttributes::Idc}) {
        // The packed, 16-bit-aligned cell first: the others are compared with it.
        for (const SynthPacking packing :
             {SynthPacking::Packed, SynthPacking::Unpacked, SynthPacking::Throughput}) {
          // Alignment is a property of packed and unpacked packets only.
          for (const bool align32 : {false, true}) {
            if (packing == SynthPacking::Throughput && align32) continue;
            cells.push_back({packing, align32, word_bits, sync_bits, attributes});
          }
        }
      }
    }
  }
  std::map<std::tuple<int, int, SynthSfidAttributes>, std::vector<std::vector<std::uint16_t>>>
      reference;
  for (const Cell& cell : cells) {
    SCOPED_TRACE(Name(cell));
    SynthOptions options;
    options.pcm = {Stream(cell)};
    const SynthPcmStream& s = options.pcm[0];
    const int frame_bits = s.word_length > 16
                               ? s.pattern_length + (s.words_per_frame - 1) * s.word_length
                               : s.words_per_frame * s.word_length;
    options.duration_seconds = kFrames * frame_bits / static_cast<double>(kBitRate);
    ASSERT_EQ(frame_bits % 16, 0);
    if (cell.packing == SynthPacking::Throughput) {
      options.pcm[0].noise_bursts_per_second = 6.0 / options.duration_seconds;
      options.seed = 3;
    }
    const Converted c = Convert(options);
    if (HasFatalFailure()) return;
    const StreamOutcome& out = c.outcome;
    EXPECT_TRUE(out.archive_ok) << out.error;
    if (cell.packing == SynthPacking::Throughput) {
      EXPECT_GT(c.noise_bursts, 0);
    }

    // Every frame sent is in the archive, in order, word for word, but the frames that
    // noise before them cost the synchroniser, the last one (never two frames' worth of
    // bits behind it) and those of a last incomplete record.
    std::vector<std::int64_t> frames;  // the frame sent that each archive frame is
    for (std::size_t k = 0; k < c.archive.size(); ++k) {
      std::int64_t f = frames.empty() ? 0 : frames.back() + 1;
      while (f < c.frames_sent && c.archive[k] != ExpectedFrame(s, f)) ++f;
      ASSERT_LT(f, c.frames_sent) << "archive frame " << k << " is no frame the stream sent";
      ASSERT_EQ(c.subframe_ids[k], static_cast<int>(f % kSubframes)) << "frame " << f;
      frames.push_back(f);
    }
    std::int64_t hit = 0;  // frames lost where noise came before them
    std::int64_t next = 0;
    for (const std::int64_t f : frames) {
      for (; next < f; ++next) {
        EXPECT_NE(std::find(c.noise_frames.begin(), c.noise_frames.end(), next),
                  c.noise_frames.end())
            << "frame " << next << " lost without noise before it";
        ++hit;
      }
      ++next;
    }
    const auto locked = static_cast<std::int64_t>(out.frames - out.lost);
    ASSERT_GT(c.frames_per_record, 0);
    EXPECT_EQ(static_cast<std::int64_t>(c.archive.size()), locked - locked % c.frames_per_record);
    EXPECT_EQ(locked + hit, c.frames_sent - 1) << "lost frames beyond those hit by noise";
    if (cell.packing != SynthPacking::Throughput) {
      EXPECT_EQ(hit, 0);
      EXPECT_EQ(out.lost, 1U);
    }

    const auto key = std::make_tuple(cell.word_bits, cell.sync_bits, cell.attributes);
    if (cell.packing == SynthPacking::Packed && !cell.align32) {
      reference[key] = c.archive;
    } else {
      // The same frames hold the same words (the packed archive holds frame k at k).
      const auto& packed = reference.at(key);
      for (std::size_t k = 0; k < c.archive.size(); ++k) {
        const auto f = static_cast<std::size_t>(frames[k]);
        if (f >= packed.size()) break;
        ASSERT_EQ(c.archive[k], packed[f]) << "frame " << f << " differs from the packed one";
      }
      // Without noise the same frames were sent.
      if (cell.packing != SynthPacking::Throughput) {
        EXPECT_EQ(c.archive.size(), packed.size());
      }
    }
  }
}

}  // namespace
}  // namespace tessel
