// The run's time source: which time packets it takes, which it counts and skips.
#include "ch10/time_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ch10/data_types.h"
#include "ch10/packet_processor.h"
#include "ch10/recording_builder.h"

namespace tessel {
namespace {

using test::PacketParts;

// Only this bit set in the channel-specific data word marks a time that carries month and year:
// the second word then reads as year, month and day in BCD (0x20181017 is 17 October 2018). With
// csdw 0 the same word reads as a day of year (0x123 is day 123).
constexpr std::uint32_t kMonthYear = std::uint32_t{1} << 9;
constexpr std::uint64_t kTicksPerSecond = 10'000'000;

// Builds a time packet stamped with counter value `ticks`. Its first payload word holds hours down
// to hundredths in BCD, so 0x12345678 reads 12:34:56.78, and its second word holds the day or the
// date. Unless a case passes its own csdw, 1 is used.
PacketParts Time(std::uint16_t channel, std::uint32_t word1, std::uint32_t word2,
                 std::uint64_t ticks, std::uint32_t csdw = 1) {
  return test::TimePacketF1(channel, csdw, word1, word2, ticks);
}

// Judges the packet `parts` builds, at offset 0.
TimePacketUse Judge(TimeSource& source, const PacketParts& parts,
                    std::optional<double> neighbour_rtc = {}) {
  // The header is decoded from the built bytes, as a reader would decode them, so the judge sees
  // exactly what DecodeHeader makes of them. A failed decode fails the test, but the packet is
  // still judged.
  const std::vector<std::uint8_t> bytes = test::BuildPacket(parts);
  ch10pktheaderstruct header{};
  EXPECT_TRUE(DecodeHeader(bytes, header));
  // The packet is judged at offset 0, which is why a skipped packet's note reads "AT OFFSET 0".
  return source.Judge(bytes, header, neighbour_rtc, 0);
}

TEST(IrigTimeProblemTest, ImpossibleTimesAreNamedAndPossibleOnesPass) {
  struct Case {
    const char* name;
    std::uint32_t csdw;
    std::uint32_t word1;
    std::uint32_t word2;
    std::size_t payload_bytes;
    std::string problem;  // "" for a possible time
  };
  const std::vector<Case> cases = {
      {"day 123, 12:34:56.780", 0, 0x12345678, 0x123, 8, ""},
      {"day 1", 0, 0, 0x001, 8, ""},
      {"day 366", 0, 0x23595990, 0x366, 8, ""},
      {"day 0", 0, 0x12345678, 0x000, 8, "day of year 0"},
      {"day 367", 0, 0, 0x367, 8, "day of year 367"},
      {"BCD digit A in the seconds", 0, 0x00000A00, 0x001, 8, "invalid BCD digit"},
      {"BCD digit F in the day", 0, 0, 0x00F, 8, "invalid BCD digit"},
      {"hours 24", 0, 0x24000000, 0x001, 8, "hours beyond 23"},
      {"minutes 60", 0, 0x00600000, 0x001, 8, "minutes beyond 59"},
      {"seconds 60", 0, 0x00006000, 0x001, 8, "seconds beyond 59"},
      {"payload without the second word", 0, 0, 0x001, 4, "time payload of 4 bytes"},
      {"payload of the day's half word", 0, 0, 0x001, 6, ""},
      {"month and year in 6 bytes", kMonthYear, 0, 0x20210101, 6, "time payload of 6 bytes"},
      {"17 October 2018", kMonthYear, 0x22192200, 0x20181017, 8, ""},
      {"29 February 2024", kMonthYear, 0, 0x20240229, 8, ""},
      {"month 13", kMonthYear, 0, 0x20211301, 8, "month 13"},
      {"month 0", kMonthYear, 0, 0x20210001, 8, "month 0"},
      {"29 February 2021", kMonthYear, 0, 0x20210229, 8, "day 29 of month 2"},
      {"day of month 0", kMonthYear, 0, 0x20210100, 8, "day 0 of month 1"},
      {"BCD digit in the year", kMonthYear, 0, 0x20A10101, 8, "invalid BCD digit"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> payload;
    test::AppendU32(payload, c.word1);
    test::AppendU32(payload, c.word2);
    // Both words are appended first, then the payload is cut to the case's length. At 4 bytes the
    // second word is gone. At 6 bytes only its first half remains, and the cases show that this
    // half keeps the day of year but not the year of the month-and-year form.
    payload.resize(c.payload_bytes);
    EXPECT_EQ(IrigTimeProblem(c.csdw, payload), c.problem) << c.name;
  }
}

TEST(IrigTimeProblemTest, MonthAndYearGiveTheYear) {
  std::vector<std::uint8_t> payload;
  test::AppendU32(payload, 0);
  test::AppendU32(payload, 0x20181017);
  EXPECT_EQ(DecodeIrigTime(kMonthYear, payload).Year, 2018);
  // Without the month-and-year bit the same words give no year, so Year stays 0.
  EXPECT_EQ(DecodeIrigTime(0, payload).Year, 0);
}

// A time packet whose counter would put the packet before it outside the year: an
// offset that stamps data with times that cannot be written.
TEST(IrigTimePacketProblemTest, CounterThatMakesTheTimeUnprintable) {
  // Day 1, 00:00:00 at counter 100 000 s.
  const std::vector<std::uint8_t> bytes =
      test::BuildPacket(Time(1, 0, 0x001, 100'000 * kTicksPerSecond));
  ch10pktheaderstruct header{};
  ASSERT_TRUE(DecodeHeader(bytes, header));
  // With no neighbouring time, only the packet's own day and clock are judged.
  EXPECT_EQ(IrigTimePacketProblem(bytes, header, std::nullopt), "");
  // The neighbour's time is in seconds of the same counter. At 99 990 s it lies 10 s before this
  // packet, and that still passes even though it lands on day 0.
  EXPECT_EQ(IrigTimePacketProblem(bytes, header, 99'990.0), "");  // day 0, 23:59:50
  // A neighbour at 0 s reaches back further than the one day before day 1 allows, and 1e300 lies
  // past any representable time, so both are named.
  EXPECT_NE(IrigTimePacketProblem(bytes, header, 0.0), "");       // 13 600 s before day 0
  EXPECT_NE(IrigTimePacketProblem(bytes, header, 1e300), "");
}

TEST(TimeSourceTest, TheFirstValidChannelIsTheSourceAndOthersAreCounted) {
  TimeSource source;
  // Day 0 makes the packet invalid, so channel 1 does not become the source and counts().channel
  // stays unset. The packet is still counted as invalid.
  EXPECT_EQ(Judge(source, Time(1, 0, 0x000, 0)), TimePacketUse::Invalid);  // day 0
  EXPECT_FALSE(source.counts().channel);
  // The first valid packet fixes the source at channel 7, although channel 1 came first. From then
  // on, channel 1's packets are OtherChannel even when they are valid.
  EXPECT_EQ(Judge(source, Time(7, 0x00000100, 0x100, kTicksPerSecond)), TimePacketUse::Use);
  EXPECT_EQ(Judge(source, Time(1, 0x00000200, 0x100, 2 * kTicksPerSecond)),
            TimePacketUse::OtherChannel);
  EXPECT_EQ(Judge(source, Time(1, 0x00000300, 0x100, 3 * kTicksPerSecond)),
            TimePacketUse::OtherChannel);
  const TimeSourceCounts& counts = source.counts();
  EXPECT_EQ(counts.channel, 7);
  EXPECT_EQ(counts.used, 1U);
  EXPECT_EQ(counts.other_channels, 2U);
  EXPECT_EQ(counts.invalid, 1U);
  // The skipped packet gives one note naming its offset and channel. The two channel-1 packets
  // share a single note.
  const Notes notes = source.TakeNotes();
  ASSERT_EQ(notes.size(), 2U);  // the skipped packet, then channel 1 once
  EXPECT_NE(notes[0].text.find("TIME PACKET SKIPPED AT OFFSET 0 (CHANNEL 1): day of year 0"),
            std::string::npos)
      << notes[0].text;
  EXPECT_NE(notes[1].text.find("TIME PACKETS OF CHANNEL 1 NOT USED"), std::string::npos);
}

TEST(TimeSourceTest, ThePreferredChannelWinsOverAnEarlierOne) {
  // With preferred channel 5, the source turns down an earlier valid channel 1 instead of taking
  // the first valid channel it meets.
  TimeSource source(std::int32_t{5});
  EXPECT_EQ(Judge(source, Time(1, 0, 0x100, 0)), TimePacketUse::OtherChannel);
  EXPECT_EQ(Judge(source, Time(5, 0, 0x100, 0)), TimePacketUse::Use);
  EXPECT_EQ(source.counts().channel, 5);
}

TEST(TimeSourceTest, PacketsBackInTimeAndJumpsAreCountedAndUsed) {
  TimeSource source;
  const std::uint64_t s = kTicksPerSecond;
  struct Step {
    std::uint32_t word1;  // seconds and milliseconds of day 100, 00:00
    std::uint32_t word2;
    std::uint64_t ticks;
  };
  // 10 s at 0; 11 s at 1 s (steady); 11.5 s at 2 s (jump of 0.5 s); 11 s at 3 s (back
  // and a jump); day 1 at 4 s after day 366 at 3.5 s: a new year, neither.
  const std::vector<Step> steps = {{0x00001000, 0x100, 0},
                                   {0x00001100, 0x100, s},
                                   {0x00001150, 0x100, 2 * s},
                                   {0x00001100, 0x100, 3 * s},
                                   {0x23595950, 0x366, 3 * s + s / 2},
                                   {0x00000000, 0x001, 4 * s}};
  // Every step is used: packets that go back in time or jump are only counted, never refused.
  for (const Step& step : steps) EXPECT_EQ(Judge(source, Time(1, step.word1, step.word2, step.ticks)), TimePacketUse::Use);
  // Going back is counted once, for 11 s after 11.5 s.
  EXPECT_EQ(source.counts().out_of_order, 1U);
  // 11.5 s (+0.5), 11 s (-1.5), day 366 (a leap of days forward), day 1: not a jump.
  EXPECT_EQ(source.counts().jumps, 3U);
  EXPECT_EQ(source.counts().used, 6U);
}

TEST(TimeSourceTest, SkippedPacketsAreNotedUpToTheLimitAndCountedAll) {
  TimeSource source;
  const std::uint64_t count = kMaxTimeNotes + 5;
  // Day 999 is beyond 366, so every packet is invalid. Each one is noted, even at the same offset
  // and channel, until kMaxTimeNotes is reached.
  for (std::uint64_t i = 0; i < count; ++i) Judge(source, Time(1, 0, 0x999, 0));
  EXPECT_EQ(source.counts().invalid, count);
  // Notes stop at kMaxTimeNotes, while the invalid count keeps all kMaxTimeNotes + 5 packets.
  EXPECT_EQ(source.TakeNotes().size(), kMaxTimeNotes);
}

}  // namespace
}  // namespace tessel
