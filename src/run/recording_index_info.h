// What `tessel-cli info` says about a recording's index packets: the index read and
// checked as a seek would read it (the end of the file, the roots, the nodes), or why
// there is none or why it is refused, with the index packets the walk met.
#pragma once

#include <cstdint>
#include <string>

#include "ch10/recording_index.h"

namespace tessel {

struct RecordingIndexInfo {
  IndexStatus status = IndexStatus::Absent;
  std::string reason;  // why absent or refused
  // Root and node index packets: those of the index when it was found, else those the
  // walk met.
  std::int64_t packets = 0;
  std::int64_t root_offset = -1;  // the root that ends the file, when found
  std::int64_t node_entries = 0;  // packets the nodes name, when found
  std::int64_t bytes_read = 0;    // bytes read to find and check it
};

// Reads the index of the recording at `path`; `walked_packets` is the number of index
// packets a walk over the recording met.
RecordingIndexInfo ReadRecordingIndexInfo(const std::string& path, std::int64_t walked_packets);

// The info row: "3 (root at offset 5120, 40 node entries)", "none", "2, not used: <why>",
// "4, refused: <why>".
std::string RecordingIndexText(const RecordingIndexInfo& index);
// "found", "absent", "refused".
const char* IndexStatusName(IndexStatus status);

}  // namespace tessel
