// Reading a recording's index packets into one table, so that a reader can start near a
// time instead of walking the whole recording.
//
// The reader reads only what it needs: the tail of the file to find the root index
// packet that ends it, the chain of root index packets back to the first, and the node
// index packets they name. Everything else is trusted only after it is checked, and
// every check that fails refuses the whole index with its reason (the caller then finds
// its way without it):
// - every root and node packet lies inside the file and starts with a packet header
//   (sync pattern 0xEB25, header checksum that adds up) of a recording index packet of
//   the right kind whose entries fit its data length;
// - each root names a previous root that ends before it starts (the first names
//   itself), so the chain can neither loop nor run forward; its length and the entries
//   are bounded;
// - roots do not overlap one another, nor do nodes, so that however the packets are
//   made, the roots and nodes read add up to at most twice the file;
// - nodes lie before the root that names them, and packets before the node that names
//   them; nodes and packets are named once each, in file order, and the packets of each
//   channel and data type in time order;
// - the first and the last packet named are where the index says (channel, data type
//   and time in their headers); any other entry can be checked when it is used
//   (CheckIndexedPacket).
//
// Times are the 48-bit relative time counter unwrapped onto one 64-bit line around the
// first node's first entry (a counter that wraps inside the recording stays in order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/notes.h"

namespace tessel {

// One packet the index names.
struct IndexEntry {
  std::int64_t time = 0;    // relative time counter, unwrapped (RecordingIndex::Unwrap)
  std::int64_t offset = 0;  // file offset of the packet's header
  std::uint16_t channel_id = 0;
  std::uint8_t data_type = 0;
  bool operator==(const IndexEntry&) const = default;
};

struct RecordingIndex {
  std::vector<IndexEntry> entries;         // sorted by time, then offset
  std::vector<std::int64_t> node_offsets;  // node index packets, in file order
  std::vector<std::int64_t> root_offsets;  // root index packets, in file order
  std::uint64_t time_base = 0;             // the counter value times unwrap around

  // The root index packet at the end of the file.
  std::int64_t root_offset() const { return root_offsets.empty() ? -1 : root_offsets.back(); }
  // Root and node index packets.
  std::size_t packets() const { return root_offsets.size() + node_offsets.size(); }
  // A 48-bit counter value on the index's time line: the value within half the
  // counter's range (about 163 days) of the time base.
  std::int64_t Unwrap(std::uint64_t rtc) const;
};

enum class IndexStatus {
  Found,    // the index was read and checked
  Absent,   // the file does not end with a root index packet
  Refused,  // it does, but the index cannot be trusted
};

struct RecordingIndexResult {
  IndexStatus status = IndexStatus::Absent;
  std::string reason;  // why absent or refused; empty when found
  RecordingIndex index;
  std::int64_t bytes_read = 0;  // bytes of the file read to find and check the index
};

// Bounds on what an index may hold; one beyond them is refused.
struct RecordingIndexLimits {
  std::size_t max_entries = std::size_t{1} << 22;  // packets and nodes named, each
  std::size_t max_roots = 65'536;                  // root index packets in the chain
};

// Reads and checks the index of the recording at `path`.
RecordingIndexResult ReadRecordingIndex(const std::string& path,
                                        const RecordingIndexLimits& limits = {});
// The same on an open file (its position is left anywhere).
RecordingIndexResult ReadRecordingIndex(InputFile& file, const RecordingIndexLimits& limits = {});
// The index whose last root index packet is at `root_offset` (a recording that does not
// end with its root: one cut short, or one whose root was found otherwise).
RecordingIndexResult ReadRecordingIndexFrom(InputFile& file, std::int64_t root_offset,
                                            const RecordingIndexLimits& limits = {});

// Checks that the packet `entry` names is there: a packet header with its channel ID,
// data type and time. Adds the bytes read to `bytes_read`.
Status CheckIndexedPacket(InputFile& file, const RecordingIndex& index,
                              const IndexEntry& entry, std::int64_t& bytes_read);

// "channel 3, data type 0x09 at byte 1234": an entry in a reason or a report.
std::string IndexEntryText(const IndexEntry& entry);

}  // namespace tessel
