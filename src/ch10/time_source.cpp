#include "ch10/time_source.h"

#include <algorithm>
#include <cmath>

#include "ch10/byte_reader.h"
#include "ch10/packet_processor.h"
#include "support/format.h"

namespace tessel {

namespace {

constexpr double kYearSeconds = 367 * 86'400.0;
// Going back by more than this is a new year, not a time packet out of order.
constexpr double kNewYearStep = 364 * 86'400.0;

struct TimePayload {
  std::uint32_t csdw = 0;
  std::span<const std::uint8_t> data;  // the bytes after the CSDW the data length claims
};

TimePayload SplitTimePacket(std::span<const std::uint8_t> packet,
                            const ch10pktheaderstruct& header) {
  TimePayload p;
  if (packet.size() < kCh10HeaderSize) return p;
  const std::span<const std::uint8_t> body = packet.subspan(kCh10HeaderSize);
  const std::size_t csdw_offset = CsdwOffset(header);
  ByteReader(body).U32(csdw_offset, p.csdw);
  const std::size_t start = std::min(body.size(), csdw_offset + kCh10CsdwSize);
  const std::size_t claimed =
      header.DataLength > kCh10CsdwSize ? header.DataLength - kCh10CsdwSize : 0;
  p.data = body.subspan(start, std::min(claimed, body.size() - start));
  return p;
}

}  // namespace

double TimePacketTimeOfYear(std::span<const std::uint8_t> packet,
                            const ch10pktheaderstruct& header) {
  const TimePayload p = SplitTimePacket(packet, header);
  return DecodeIrigTime(p.csdw, p.data).TimeOfYear();
}

std::string IrigTimePacketProblem(std::span<const std::uint8_t> packet,
                                  const ch10pktheaderstruct& header,
                                  std::optional<double> neighbour_rtc) {
  const TimePayload p = SplitTimePacket(packet, header);
  if (std::string problem = IrigTimeProblem(p.csdw, p.data); !problem.empty()) return problem;
  const double irig = DecodeIrigTime(p.csdw, p.data).TimeOfYear();
  const double rtc = RtcSeconds(header);
  if (neighbour_rtc) {
    const double neighbour = irig - rtc + *neighbour_rtc;
    if (!(neighbour >= 0.0 && neighbour < kYearSeconds))
      return "relative time counter " + FixedText(20, 6, rtc) +
             " s gives the packet before it the time " + FixedText(20, 6, neighbour) + " s";
  }
  return {};
}

TimePacketUse TimeSource::Judge(std::span<const std::uint8_t> packet,
                                const ch10pktheaderstruct& header,
                                std::optional<double> neighbour_rtc, std::int64_t offset) {
  const std::int32_t channel = header.ChannelId;
  const std::optional<std::int32_t> source = counts_.channel ? counts_.channel : preferred_;
  if (source && *source != channel) {
    ++counts_.other_channels;
    const std::uint64_t bit = channel < 64 ? std::uint64_t{1} << channel : 0;
    if (bit != 0 && (other_noted_ & bit) == 0) {
      other_noted_ |= bit;
      notes_.Add(Note::Info("TIME PACKETS OF CHANNEL " + std::to_string(channel) +
                                   " NOT USED: TIME IS TAKEN FROM CHANNEL " +
                                   std::to_string(*source) + " (FIRST AT OFFSET " +
                                   std::to_string(offset) + ")",
                               255));
    }
    return TimePacketUse::OtherChannel;
  }
  const std::string problem = IrigTimePacketProblem(packet, header, neighbour_rtc);
  if (!problem.empty()) {
    if (++counts_.invalid <= kMaxTimeNotes) {
      notes_.Add(Note::Info("TIME PACKET SKIPPED AT OFFSET " + std::to_string(offset) +
                                   " (CHANNEL " + std::to_string(channel) + "): " + problem,
                               255));
    }
    return TimePacketUse::Invalid;
  }
  counts_.channel = channel;
  ++counts_.used;
  const TimePayload p = SplitTimePacket(packet, header);
  const double irig = DecodeIrigTime(p.csdw, p.data).TimeOfYear();
  CountOrder(irig, irig - RtcSeconds(header));
  return TimePacketUse::Use;
}

void TimeSource::CountOrder(double irig_time, double offset) {
  if (last_time_ && last_offset_) {
    const double back = *last_time_ - irig_time;
    const double moved = offset - *last_offset_;
    const bool new_year = back >= kNewYearStep;
    if (back > 0.0 && !new_year) ++counts_.out_of_order;
    if (!new_year && std::fabs(moved) > kTimeJumpSeconds) ++counts_.jumps;
  }
  last_time_ = irig_time;
  last_offset_ = offset;
}

}  // namespace tessel
