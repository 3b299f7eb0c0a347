#include "run/recording_index_info.h"

namespace tessel {

RecordingIndexInfo ReadRecordingIndexInfo(const std::string& path, std::int64_t walked_packets) {
  const RecordingIndexResult read = ReadRecordingIndex(path);
  RecordingIndexInfo info;
  info.status = read.status;
  info.reason = read.reason;
  info.bytes_read = read.bytes_read;
  info.packets = walked_packets;
  if (read.status != IndexStatus::Found) return info;
  info.packets = static_cast<std::int64_t>(read.index.packets());
  info.root_offset = read.index.root_offset();
  info.node_entries = static_cast<std::int64_t>(read.index.entries.size());
  return info;
}

std::string RecordingIndexText(const RecordingIndexInfo& index) {
  const std::string packets = std::to_string(index.packets);
  switch (index.status) {
    case IndexStatus::Found:
      return packets + " (root at offset " + std::to_string(index.root_offset) + ", " +
             std::to_string(index.node_entries) + " node entries)";
    case IndexStatus::Absent:
      return index.packets == 0 ? "none" : packets + ", not used: " + index.reason;
    case IndexStatus::Refused:
      return packets + ", refused: " + index.reason;
  }
  return {};
}

const char* IndexStatusName(IndexStatus status) {
  switch (status) {
    case IndexStatus::Found:
      return "found";
    case IndexStatus::Absent:
      return "absent";
    case IndexStatus::Refused:
      return "refused";
  }
  return "";
}

}  // namespace tessel
