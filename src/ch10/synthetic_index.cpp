/*
 * Builds the recording index packets of a synthetic recording from the packets it is told about as
 * they are written. Note queues every time packet, and each channel's first packet after a time
 * packet, with its header time and file offset. Next, called again and again at one moment until
 * it returns false, turns the queue into node packets and the queued nodes into root packets.
 * Nodes are always tried before roots, so a root written at the end already names the last node,
 * and each root's last entry points back to the root before it.
 */
#include "ch10/synthetic_index.h"

#include <algorithm>

#include "ch10/index_packet.h"
#include "ch10/synthetic_sources.h"

namespace tessel::synth {

namespace {

// Entries that fit the payload limit after the CSDW and the file size.
std::size_t Capacity(const SynthOptions& options, std::size_t entry_size) {
  // The payload limit less the file-size field, divided by the size of one entry, and never more
  // than 65 535 entries.
  const auto room = static_cast<std::size_t>(options.max_payload_bytes) - kIndexFileSizeSize;
  return std::min<std::size_t>(room / entry_size, 0xFFFF);
}

}  // namespace

IndexWriter::IndexWriter(const SynthOptions& options)
    : interval_(options.index_seconds),
      node_capacity_(Capacity(options, IndexEntrySize(IndexCsdw{0, false, true, true}))),
      root_capacity_(Capacity(options, IndexEntrySize(IndexCsdw{0, false, true, false})) - 1) {}

void IndexWriter::Note(std::span<const std::uint8_t> packet, std::int64_t offset) {
  // Reads the channel ID (bytes 2-3), the data type (byte 15) and the 48-bit relative time (bytes
  // 16-21), all little-endian, from the header as written.
  const auto channel = static_cast<std::uint16_t>(packet[2] | (packet[3] << 8));
  const std::uint8_t type = packet[15];
  std::uint64_t rtc = 0;
  for (int i = 5; i >= 0; --i) rtc = (rtc << 8) | packet[16 + static_cast<std::size_t>(i)];
  // A time packet is always queued and starts a new round, in which only the first packet of each
  // other channel is queued; a channel already named returns here.
  if (type == kTypeTime) {
    named_since_time_.clear();
  } else if (!named_since_time_.insert(channel).second) {
    return;
  }
  waiting_.push_back({rtc, channel, type, offset});
}

bool IndexWriter::StartsInterval(std::int64_t number) const {
  // Time packet 0 never starts an interval; with an interval of 2, packets 2, 4, 6 and so on do.
  return number > 0 && number % interval_ == 0;
}

bool IndexWriter::Next(std::int64_t offset, IndexMoment moment, std::vector<std::uint8_t>& packet) {
  // A node is due at an interval or at the end whenever anything waits, but after an ordinary
  // packet only once it is full.
  if (!waiting_.empty() && (moment != IndexMoment::Packet || waiting_.size() >= node_capacity_)) {
    WriteNode(offset, packet);
    return true;
  }
  // Roots are written only when full or at the end.
  if (!nodes_waiting_.empty() &&
      (moment == IndexMoment::End || nodes_waiting_.size() >= root_capacity_)) {
    WriteRoot(offset, packet);
    return true;
  }
  return false;
}

void IndexWriter::WriteNode(std::int64_t offset, std::vector<std::uint8_t>& packet) {
  // When more packets wait than one node holds, the rest stay queued and the caller's next call
  // writes another node.
  const std::size_t count = std::min(waiting_.size(), node_capacity_);
  packet.assign(kHeaderBytes + 4, 0);
  // The offset is the file size before this packet, that is, its own position.
  AppendIndexFileSize(packet, static_cast<std::uint64_t>(offset));  // the bytes before it
  for (std::size_t k = 0; k < count; ++k) {
    const Named& n = waiting_[k];
    AppendNodeIndexEntry(packet, n.rtc, n.channel_id, n.data_type,
                         static_cast<std::uint64_t>(n.offset));
  }
  PacketFields fields;
  fields.channel_id = 0;
  fields.data_type = kDataTypeRecordingIndex;
  // The sequence counter is a uint8_t, so it wraps from 255 to 0.
  fields.sequence = sequence_++;
  fields.rtc = waiting_.front().rtc;
  fields.csdw = EncodeIndexCsdw({static_cast<std::uint32_t>(count), false, true, true});
  SealPacket(packet, fields);
  // The node now waits for a root, known by its first entry's time and its own offset.
  nodes_waiting_.push_back({fields.rtc, 0, kDataTypeRecordingIndex, offset});
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
  ++nodes_;
  entries_ += static_cast<std::int64_t>(count);
}

void IndexWriter::WriteRoot(std::int64_t offset, std::vector<std::uint8_t>& packet) {
  const std::size_t count = std::min(nodes_waiting_.size(), root_capacity_);
  packet.assign(kHeaderBytes + 4, 0);
  AppendIndexFileSize(packet, static_cast<std::uint64_t>(offset));
  for (std::size_t k = 0; k < count; ++k) {
    AppendRootIndexEntry(packet, nodes_waiting_[k].rtc,
                         static_cast<std::uint64_t>(nodes_waiting_[k].offset));
  }
  const Named self{nodes_waiting_.front().rtc, 0, kDataTypeRecordingIndex, offset};
  // The previous root, or this one when it is the first.
  const Named& previous = have_root_ ? last_root_ : self;
  AppendRootIndexEntry(packet, previous.rtc, static_cast<std::uint64_t>(previous.offset));
  PacketFields fields;
  fields.channel_id = 0;
  fields.data_type = kDataTypeRecordingIndex;
  fields.sequence = sequence_++;
  fields.rtc = self.rtc;
  // The count includes the extra entry that points back to the previous root.
  fields.csdw = EncodeIndexCsdw({static_cast<std::uint32_t>(count + 1), false, true, false});
  SealPacket(packet, fields);
  last_root_ = self;
  have_root_ = true;
  nodes_waiting_.erase(nodes_waiting_.begin(),
                       nodes_waiting_.begin() + static_cast<std::ptrdiff_t>(count));
  ++roots_;
}

}  // namespace tessel::synth
