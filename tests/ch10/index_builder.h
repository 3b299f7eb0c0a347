// Small recordings with recording index packets, laid out by hand for the index reader
// and seek tests: packets of any channel and time, node index packets naming any
// offsets, root index packets naming any nodes and any previous root, so that a test
// can build a good index or one damaged in exactly one way.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ch10/naive_walk.h"
#include "ch10/recording_builder.h"

namespace tessel::test {

// One entry of a node index packet as a test writes it.
struct NodeEntrySpec {
  std::uint64_t rtc = 0;
  std::uint16_t channel = 0;
  std::uint8_t type = 0;
  std::int64_t offset = 0;
};

// One entry of a root index packet: a node (or the previous root) and its time.
struct RootEntrySpec {
  std::uint64_t rtc = 0;
  std::int64_t offset = 0;
};

class IndexedRecordingBuilder {
 public:
  std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  // Appends a packet of `payload_bytes` bytes after its CSDW; its offset.
  std::int64_t Add(std::uint16_t channel, std::uint8_t type, std::uint64_t rtc,
                   std::size_t payload_bytes = 8) {
    PacketParts parts;
    parts.channel = channel;
    parts.data_type = type;
    SetRtcTicks(parts, rtc);
    parts.payload = CountingBytes(payload_bytes);
    return Append(parts);
  }

  // The entry naming the packet at `offset` as it is.
  NodeEntrySpec Named(std::int64_t offset) const {
    NodeEntrySpec e;
    e.offset = offset;
    const auto at = static_cast<std::size_t>(offset);
    e.channel = static_cast<std::uint16_t>(bytes_[at + 2] | (bytes_[at + 3] << 8));
    e.type = bytes_[at + 15];
    for (int i = 5; i >= 0; --i) e.rtc = (e.rtc << 8) | bytes_[at + 16 + static_cast<std::size_t>(i)];
    return e;
  }

  // A node index packet; `count` overrides the entry count of the CSDW.
  std::int64_t AddNode(const std::vector<NodeEntrySpec>& entries,
                       std::optional<std::uint32_t> count = std::nullopt) {
    std::vector<std::uint8_t> payload;
    for (const NodeEntrySpec& e : entries) {
      PutLe(payload, e.rtc, 8);
      PutLe(payload, e.channel | (std::uint32_t{e.type} << 16), 4);
      PutLe(payload, static_cast<std::uint64_t>(e.offset), 8);
    }
    const auto n = count.value_or(static_cast<std::uint32_t>(entries.size()));
    return AddIndex(0x8000'0000U | n, payload, entries.empty() ? 0 : entries.front().rtc);
  }

  // A root index packet naming `nodes`, then `previous` (nullopt: the root itself).
  std::int64_t AddRoot(const std::vector<RootEntrySpec>& nodes,
                       std::optional<RootEntrySpec> previous = std::nullopt) {
    const std::uint64_t rtc = nodes.empty() ? 0 : nodes.front().rtc;
    std::vector<std::uint8_t> payload;
    for (const RootEntrySpec& e : nodes) {
      PutLe(payload, e.rtc, 8);
      PutLe(payload, static_cast<std::uint64_t>(e.offset), 8);
    }
    const RootEntrySpec last = previous.value_or(RootEntrySpec{rtc, size()});
    PutLe(payload, last.rtc, 8);
    PutLe(payload, static_cast<std::uint64_t>(last.offset), 8);
    return AddIndex(static_cast<std::uint32_t>(nodes.size() + 1), payload, rtc);
  }

  // Bytes of a root index packet naming `nodes` and a previous root (to lay out roots
  // that name one another ahead).
  static std::int64_t RootLength(std::size_t nodes) {
    return static_cast<std::int64_t>(24 + 4 + 16 * (nodes + 1));
  }

  // Appends a packet built from `parts`; its offset.
  std::int64_t Append(const PacketParts& parts) {
    const std::int64_t at = size();
    const auto packet = BuildPacket(parts);
    bytes_.insert(bytes_.end(), packet.begin(), packet.end());
    return at;
  }
  std::vector<std::uint8_t>& mutable_bytes() { return bytes_; }

  // Gives the packet at `offset` another packet length, with its header checksum redone.
  void SetPacketLength(std::int64_t offset, std::uint32_t length) {
    const auto at = static_cast<std::size_t>(offset);
    for (std::size_t i = 0; i < 4; ++i) bytes_[at + 4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    const std::uint16_t sum = SumOfHeaderWords(bytes_.data() + at);
    bytes_[at + 22] = static_cast<std::uint8_t>(sum & 0xFF);
    bytes_[at + 23] = static_cast<std::uint8_t>(sum >> 8);
  }

 private:
  std::int64_t AddIndex(std::uint32_t csdw, const std::vector<std::uint8_t>& payload,
                        std::uint64_t rtc) {
    PacketParts parts;
    parts.channel = 0;
    parts.data_type = 0x03;
    parts.csdw = csdw;
    parts.payload = payload;
    SetRtcTicks(parts, rtc);
    return Append(parts);
  }

  std::vector<std::uint8_t> bytes_;
};

// A packet as a walk over packet lengths finds it.
struct WalkedPacket {
  std::int64_t offset = 0;
  std::uint32_t length = 0;
  std::uint16_t channel = 0;
  std::uint8_t type = 0;
  std::uint64_t rtc = 0;
  std::uint32_t csdw = 0;
};

// Every whole packet, stepping over packet lengths from the start.
inline std::vector<WalkedPacket> WalkPackets(const std::vector<std::uint8_t>& bytes) {
  std::vector<WalkedPacket> packets;
  std::size_t at = 0;
  while (bytes.size() - at >= 28) {
    WalkedPacket p;
    p.offset = static_cast<std::int64_t>(at);
    p.length = LeU32(bytes, at + 4);
    if (p.length < 28 || p.length > bytes.size() - at) break;
    p.channel = static_cast<std::uint16_t>(bytes[at + 2] | (bytes[at + 3] << 8));
    p.type = bytes[at + 15];
    p.rtc = LeU32(bytes, at + 16) | (std::uint64_t{bytes[at + 20]} << 32) |
            (std::uint64_t{bytes[at + 21]} << 40);
    p.csdw = LeU32(bytes, at + 24);
    packets.push_back(p);
    at += p.length;
  }
  return packets;
}

}  // namespace tessel::test
