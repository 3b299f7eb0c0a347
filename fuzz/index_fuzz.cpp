// A whole byte buffer as a recording whose index is read: the tail scan for the root,
// the chain of roots, the nodes and their checks; when an index is found, seeks at its
// first, middle and last times and beyond, each checked in the file. Aborts when a found
// index, a seek or the bytes read break what the reader promises.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "ch10/index_seek.h"
#include "ch10/recording_index.h"
#include "fuzz_support.h"

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteScratchFile("indexed.c10", data, size);
  const RecordingIndexResult result = ReadRecordingIndex(path);
  // The tail, the roots and the nodes are each read at most once over, with a few
  // packet headers besides.
  if (result.bytes_read > 3 * static_cast<std::int64_t>(size) + 4 * 24) std::abort();
  if (result.status != IndexStatus::Found) {
    if (result.reason.empty() || !result.index.entries.empty()) std::abort();
    return 0;
  }
  const RecordingIndex& index = result.index;
  const auto file_size = static_cast<std::int64_t>(size);
  if (index.entries.empty() || index.root_offsets.empty() || index.node_offsets.empty()) {
    std::abort();
  }
  if (index.root_offset() < 0 || index.root_offset() >= file_size) std::abort();
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    const IndexEntry& e = index.entries[i];
    if (e.offset < 0 || e.offset + 24 > file_size) std::abort();
    if (i > 0 && e.time < index.entries[i - 1].time) std::abort();
  }
  InputFile file;
  if (!file.Open(path)) std::abort();
  const std::int64_t targets[] = {index.entries.front().time,
                                  index.entries[index.entries.size() / 2].time,
                                  index.entries.back().time, std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()};
  for (const std::int64_t target : targets) {
    IndexSeek seek;
    std::int64_t bytes = 0;
    (void)SeekRecording(file, index, target, seek, bytes);
    if (seek.offset < 0 || seek.offset >= file_size || bytes > 24) std::abort();
  }
  return 0;
}
