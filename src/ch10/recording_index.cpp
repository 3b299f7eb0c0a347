#include "ch10/recording_index.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <utility>

#include "ch10/index_packet.h"
#include "ch10/packet.h"
#include "support/format.h"

namespace tessel {

namespace {

constexpr std::uint64_t kRtcMask = 0xFFFF'FFFF'FFFFULL;
constexpr std::uint64_t kRtcHalf = std::uint64_t{1} << 47;
// How far back from the end of the file the root index packet is looked for: a little
// first, then as far as the longest packet the program reads.
constexpr std::array<std::int64_t, 3> kTailWindows = {4'096, 65'536,
                                                      kCh10HeaderSize + kCh10MaxBodySize};

std::string At(std::int64_t offset) {
  return "byte " + std::to_string(offset);
}

// Reads from the file at given offsets and counts what it read.
class CountedReader {
 public:
  CountedReader(InputFile& file, std::int64_t size) : file_(file), size_(size) {}
  std::int64_t size() const { return size_; }
  std::int64_t bytes_read() const { return bytes_read_; }

  // Exactly out.size() bytes from `offset`; false when they cannot all be read.
  bool ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
    if (offset < 0 || file_.Seek(SeekOrigin::Begin, offset) != offset) return false;
    std::size_t got = 0;
    while (got < out.size()) {
      const std::int64_t n = file_.Read(out.data() + got, out.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes_read_ += static_cast<std::int64_t>(got);
    return got == out.size();
  }

 private:
  InputFile& file_;
  std::int64_t size_;
  std::int64_t bytes_read_ = 0;
};

// True when `bytes` start with a packet header: the sync pattern and a checksum that
// adds up.
bool IsPacketHeader(std::span<const std::uint8_t> bytes, ch10pktheaderstruct& header) {
  return DecodeHeader(bytes, header) && header.SyncPattern == kCh10SyncPattern &&
         header.Checksum == HeaderChecksum(header);
}

// Reads the packet header at `offset` into the start of `bytes`; why there is none
// there, or empty.
std::string ReadHeaderAt(CountedReader& reader, std::int64_t offset, ch10pktheaderstruct& header,
                         std::span<std::uint8_t, kCh10HeaderSize> bytes) {
  if (offset < 0 || offset > reader.size() - static_cast<std::int64_t>(kCh10HeaderSize)) {
    return "it lies outside the file of " + std::to_string(reader.size()) + " bytes";
  }
  if (!reader.ReadAt(offset, bytes)) return "it cannot be read";
  if (!IsPacketHeader(bytes, header)) return "there is no packet header there";
  return {};
}

// Where an index packet must end: the end of the file, or the start of a packet it
// must not run into.
struct PacketEnd {
  std::int64_t offset;
  std::string name;  // "past the end of the file", "into the root index packet at ..."
};

// Reads and decodes the index packet of the kind wanted at `offset`, which must end by
// `end`; `length` is its packet length.
Status ReadIndexPacket(CountedReader& reader, std::int64_t offset, bool node,
                           const PacketEnd& end, IndexPacketContents& contents,
                           std::int64_t& length) {
  const std::string name = std::string(node ? "node" : "root") + " index packet at " + At(offset);
  ch10pktheaderstruct header{};
  std::array<std::uint8_t, kCh10HeaderSize> head{};
  const std::string why = ReadHeaderAt(reader, offset, header, head);
  if (!why.empty()) return Status::Failed(name + ": " + why);
  if (header.DataType != kDataTypeRecordingIndex) {
    return Status::Failed(name + ": the packet there has data type " +
                               HexText(header.DataType, 2, true));
  }
  length = header.PacketLength;
  if (length < static_cast<std::int64_t>(kCh10HeaderSize + kCh10CsdwSize) ||
      length > static_cast<std::int64_t>(kCh10HeaderSize + kCh10MaxBodySize)) {
    return Status::Failed(name + ": packet length " + std::to_string(length) +
                               " is not one the program reads");
  }
  if (length > end.offset - offset) {
    return Status::Failed(name + ": its " + std::to_string(length) + " bytes run " +
                               end.name);
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  std::copy(head.begin(), head.end(), bytes.begin());
  if (!reader.ReadAt(offset + static_cast<std::int64_t>(kCh10HeaderSize),
                     std::span(bytes).subspan(kCh10HeaderSize))) {
    return Status::Failed(name + ": it cannot be read");
  }
  const Status decoded = DecodeIndexPacket(bytes, contents);
  if (!decoded) return Status::Failed(name + ": " + decoded.reason);
  if (contents.node != node) {
    return Status::Failed(name + ": it is a " + (contents.node ? "node" : "root") +
                               " index packet");
  }
  return Status::Ok();
}

// The root index packet that ends the file: its offset, or -1 with why there is none.
std::int64_t FindLastRoot(CountedReader& reader, std::string& why) {
  const std::int64_t size = reader.size();
  if (size < static_cast<std::int64_t>(kCh10HeaderSize)) {
    why = "the file is shorter than a packet header";
    return -1;
  }
  // tail holds the bytes from `start` to the end of the file; positions from
  // `unchecked` up have been looked at.
  std::vector<std::uint8_t> tail;
  std::int64_t start = size;
  std::int64_t unchecked = size - static_cast<std::int64_t>(kCh10HeaderSize);
  for (const std::int64_t window : kTailWindows) {
    const std::int64_t from = std::max<std::int64_t>(0, size - window);
    if (from >= start) continue;
    std::vector<std::uint8_t> more(static_cast<std::size_t>(start - from));
    if (!reader.ReadAt(from, more)) {
      why = "the end of the file cannot be read";
      return -1;
    }
    tail.insert(tail.begin(), more.begin(), more.end());
    start = from;
    for (std::int64_t p = unchecked; p >= start; --p) {
      const auto at = static_cast<std::size_t>(p - start);
      if (tail[at] != (kCh10SyncPattern & 0xFFU) || tail[at + 1] != (kCh10SyncPattern >> 8)) {
        continue;
      }
      ch10pktheaderstruct header{};
      if (!IsPacketHeader(std::span(tail).subspan(at), header) ||
          header.PacketLength != static_cast<std::uint64_t>(size - p)) {
        continue;
      }
      if (header.DataType != kDataTypeRecordingIndex) {
        why = "the last packet (at " + At(p) + ") is not a root index packet but data type " +
              HexText(header.DataType, 2, true);
        return -1;
      }
      return p;
    }
    unchecked = start - 1;
  }
  why = "no whole packet ends at the end of the file";
  return -1;
}

// A node index packet as a root names it.
struct NodeRef {
  std::uint64_t rtc = 0;
  std::int64_t offset = 0;
};

RecordingIndexResult Refuse(RecordingIndexResult result, const std::string& why) {
  result.status = IndexStatus::Refused;
  result.reason = why;
  result.index = RecordingIndex{};
  return result;
}

// Follows the chain of roots back from `last`: the nodes in file order and the roots
// (in file order) in `index`; why it is refused, or empty.
std::string ReadRoots(CountedReader& reader, std::int64_t last, const RecordingIndexLimits& limits,
                      RecordingIndex& index, std::vector<NodeRef>& nodes) {
  std::vector<std::vector<NodeRef>> per_root;  // last root first
  std::size_t named = 0;
  // Roots that do not overlap are read once each, whatever the chain: each ends before
  // the root that names it.
  PacketEnd end{reader.size(), "past the end of the file"};
  for (std::int64_t root = last;;) {
    if (index.root_offsets.size() >= limits.max_roots) {
      return "the chain of root index packets is longer than " + std::to_string(limits.max_roots);
    }
    IndexPacketContents contents;
    std::int64_t length = 0;
    const Status read = ReadIndexPacket(reader, root, false, end, contents, length);
    if (!read) return read.reason;
    const std::string name = "root index packet at " + At(root);
    if (contents.entries.empty()) return name + ": it holds no entries";
    index.root_offsets.push_back(root);
    std::vector<NodeRef>& refs = per_root.emplace_back();
    for (std::size_t k = 0; k + 1 < contents.entries.size(); ++k) {
      const IndexPacketEntry& e = contents.entries[k];
      if (e.offset >= static_cast<std::uint64_t>(reader.size())) {
        return name + ": it names a node index packet at byte " + std::to_string(e.offset) +
               ", outside the file of " + std::to_string(reader.size()) + " bytes";
      }
      if (e.offset >= static_cast<std::uint64_t>(root)) {
        return name + ": it names a node index packet at byte " + std::to_string(e.offset) +
               ", not before itself";
      }
      if (++named > limits.max_entries) {
        return "the index names more than " + std::to_string(limits.max_entries) +
               " node index packets";
      }
      refs.push_back({e.rtc, static_cast<std::int64_t>(e.offset)});
    }
    const std::uint64_t previous = contents.entries.back().offset;
    if (previous == static_cast<std::uint64_t>(root)) break;
    if (previous >= static_cast<std::uint64_t>(reader.size())) {
      return name + ": it names a previous root at byte " + std::to_string(previous) +
             ", outside the file of " + std::to_string(reader.size()) + " bytes";
    }
    if (previous > static_cast<std::uint64_t>(root)) {
      return name + ": the chain of root index packets loops (it names byte " +
             std::to_string(previous) + " as the previous root, which is not before it)";
    }
    end = {root, "into the root index packet at " + At(root)};
    root = static_cast<std::int64_t>(previous);
  }
  std::reverse(index.root_offsets.begin(), index.root_offsets.end());
  for (auto it = per_root.rbegin(); it != per_root.rend(); ++it) {
    nodes.insert(nodes.end(), it->begin(), it->end());
  }
  return {};
}

// Reads the nodes (in file order) into the index's entries, checking their order.
std::string ReadNodes(CountedReader& reader, const std::vector<NodeRef>& nodes,
                      const RecordingIndexLimits& limits, RecordingIndex& index,
                      std::vector<IndexEntry>& in_file_order) {
  const PacketEnd file_end{reader.size(), "past the end of the file"};
  std::int64_t previous_node = -1;
  std::int64_t previous_node_end = 0;
  std::int64_t previous_node_time = 0;
  std::map<std::uint32_t, std::int64_t> last_time;  // per channel and data type
  std::int64_t previous_offset = -1;
  for (const NodeRef& node : nodes) {
    const std::string name = "node index packet at " + At(node.offset);
    const std::int64_t node_time = index.Unwrap(node.rtc);
    if (node.offset <= previous_node) {
      return name + ": the roots do not name node index packets once each in file order";
    }
    if (previous_node >= 0 && node_time < previous_node_time) {
      return name + ": the roots name it with a time before the node index packet before it";
    }
    // Nodes that do not overlap are read once each, however many the roots name.
    if (node.offset < previous_node_end) {
      return name + ": it starts inside the node index packet at " + At(previous_node);
    }
    previous_node = node.offset;
    previous_node_time = node_time;
    IndexPacketContents contents;
    std::int64_t length = 0;
    const Status read = ReadIndexPacket(reader, node.offset, true, file_end, contents, length);
    if (!read) return read.reason;
    previous_node_end = node.offset + length;
    index.node_offsets.push_back(node.offset);
    for (const IndexPacketEntry& e : contents.entries) {
      IndexEntry entry;
      entry.time = index.Unwrap(e.rtc);
      entry.channel_id = e.channel_id;
      entry.data_type = e.data_type;
      if (e.offset > static_cast<std::uint64_t>(reader.size()) - kCh10HeaderSize) {
        return name + ": it names a packet at byte " + std::to_string(e.offset) +
               ", outside the file of " + std::to_string(reader.size()) + " bytes";
      }
      if (e.offset + kCh10HeaderSize > static_cast<std::uint64_t>(node.offset)) {
        return name + ": it names a packet at byte " + std::to_string(e.offset) +
               ", not before itself";
      }
      entry.offset = static_cast<std::int64_t>(e.offset);
      if (entry.offset <= previous_offset) {
        return name + ": it names " + IndexEntryText(entry) +
               ", not after the packet named before it";
      }
      previous_offset = entry.offset;
      const std::uint32_t key = (std::uint32_t{entry.channel_id} << 8) | entry.data_type;
      const auto [it, first] = last_time.try_emplace(key, entry.time);
      if (!first && entry.time < it->second) {
        return name + ": it names " + IndexEntryText(entry) +
               " with a time before that of the channel's packet named before it";
      }
      it->second = entry.time;
      if (in_file_order.size() >= limits.max_entries) {
        return "the index names more than " + std::to_string(limits.max_entries) + " packets";
      }
      in_file_order.push_back(entry);
    }
  }
  return {};
}

}  // namespace

std::int64_t RecordingIndex::Unwrap(std::uint64_t rtc) const {
  const std::uint64_t ahead = (rtc - time_base) & kRtcMask;
  const std::int64_t step = ahead >= kRtcHalf
                                ? static_cast<std::int64_t>(ahead) - static_cast<std::int64_t>(kRtcMask + 1)
                                : static_cast<std::int64_t>(ahead);
  return static_cast<std::int64_t>(time_base & kRtcMask) + step;
}

RecordingIndexResult ReadRecordingIndex(const std::string& path,
                                        const RecordingIndexLimits& limits) {
  InputFile file;
  if (!file.Open(path)) {
    RecordingIndexResult result;
    return Refuse(result, file.error());
  }
  return ReadRecordingIndex(file, limits);
}

RecordingIndexResult ReadRecordingIndex(InputFile& file, const RecordingIndexLimits& limits) {
  RecordingIndexResult result;
  CountedReader reader(file, file.Size());
  std::string why;
  const std::int64_t root = FindLastRoot(reader, why);
  result.bytes_read = reader.bytes_read();
  if (root < 0) {
    result.status = IndexStatus::Absent;
    result.reason = why;
    return result;
  }
  RecordingIndexResult rest = ReadRecordingIndexFrom(file, root, limits);
  rest.bytes_read += result.bytes_read;
  return rest;
}

RecordingIndexResult ReadRecordingIndexFrom(InputFile& file, std::int64_t root_offset,
                                            const RecordingIndexLimits& limits) {
  RecordingIndexResult result;
  CountedReader reader(file, file.Size());
  RecordingIndex& index = result.index;
  std::vector<NodeRef> nodes;
  std::string why = ReadRoots(reader, root_offset, limits, index, nodes);
  std::vector<IndexEntry> in_file_order;
  if (why.empty()) {
    if (!nodes.empty()) index.time_base = nodes.front().rtc & kRtcMask;
    why = ReadNodes(reader, nodes, limits, index, in_file_order);
  }
  if (why.empty() && in_file_order.empty()) why = "the index names no packets";
  // The first and the last packet named must be where the index says.
  if (why.empty()) {
    for (const IndexEntry& entry : {in_file_order.front(), in_file_order.back()}) {
      const Status check = CheckIndexedPacket(file, index, entry, result.bytes_read);
      if (!check) {
        why = check.reason;
        break;
      }
    }
  }
  result.bytes_read += reader.bytes_read();
  if (!why.empty()) return Refuse(std::move(result), why);
  index.entries = std::move(in_file_order);
  std::sort(index.entries.begin(), index.entries.end(),
            [](const IndexEntry& a, const IndexEntry& b) {
              return a.time != b.time ? a.time < b.time : a.offset < b.offset;
            });
  result.status = IndexStatus::Found;
  return result;
}

Status CheckIndexedPacket(InputFile& file, const RecordingIndex& index,
                              const IndexEntry& entry, std::int64_t& bytes_read) {
  CountedReader reader(file, file.Size());
  ch10pktheaderstruct header{};
  std::array<std::uint8_t, kCh10HeaderSize> head{};
  const std::string why = ReadHeaderAt(reader, entry.offset, header, head);
  bytes_read += reader.bytes_read();
  const std::string named = "the index names " + IndexEntryText(entry) + ", but ";
  if (!why.empty()) return Status::Failed(named + why);
  if (header.ChannelId != entry.channel_id || header.DataType != entry.data_type) {
    return Status::Failed(named + "the packet there is of channel " +
                               std::to_string(header.ChannelId) + ", data type " +
                               HexText(header.DataType, 2, true));
  }
  const std::uint64_t rtc = (std::uint64_t{header.RtcHigh} << 32) | header.RtcLow;
  if (index.Unwrap(rtc) != entry.time) {
    return Status::Failed(named + "the packet there has time " +
                               std::to_string(index.Unwrap(rtc)) + ", not " +
                               std::to_string(entry.time));
  }
  return Status::Ok();
}

std::string IndexEntryText(const IndexEntry& entry) {
  return "channel " + std::to_string(entry.channel_id) + ", data type " +
         HexText(entry.data_type, 2, true) + " at " + At(entry.offset);
}

}  // namespace tessel
