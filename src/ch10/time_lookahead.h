// The first usable time packet of a recording, found ahead of the walk.
//
// A recorder may write PCM and video packets before its first time packet (a time
// card that locks late, a file cut from a longer recording). Their relative time
// counter gives their time as soon as the offset to IRIG time is known, and that
// offset does not change: so the run looks ahead for the first time packet, takes its
// offset, and converts from the first packet on.
//
// The look ahead reads packet headers only (and the small body of time packets),
// hopping from header to header by the packet lengths, with a limit on the packets
// and bytes it passes. Past a header that cannot start a packet (sync pattern, header
// checksum, lengths) it searches forward for the next one that can, as the walk does,
// so damage ahead of the first time packet does not hide it. It has its own file
// handle, so the walk's reader is not touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ch10/packet.h"

namespace tessel {

struct TimeLookAheadLimits {
  std::int64_t max_packets = 1'000'000;
  std::int64_t max_bytes = std::int64_t{4} << 30;
};

struct TimePacketAhead {
  std::int64_t offset = 0;  // where the packet starts in the file
  ch10pktheaderstruct header{};
  std::vector<std::uint8_t> packet;  // header and body, as the file reader hands it out
};

// The first time packet whose time is usable (IrigTimePacketProblem), of channel
// `preferred` when one of its packets lies within the limits, else of any channel;
// nothing when none does or the file cannot be read.
std::optional<TimePacketAhead> FindFirstTimePacket(const std::string& path,
                                                   std::optional<std::int32_t> preferred,
                                                   const TimeLookAheadLimits& limits = {});

}  // namespace tessel
