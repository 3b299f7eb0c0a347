// Where to start reading a recording so that everything from a time on is seen, found
// with the recording's index instead of a walk.
//
// Each channel's packets follow one another in time, so a channel's data from the
// target time on starts in its last packet named at or before the target (or, when the
// index names none of its packets that early, its first packet named). Reading starts
// at the earliest of these over all channels and data types, stepped back to the time
// packet named at or before it, so that the reader has an IRIG time before any data;
// without such a time packet it starts at the beginning of the file.
//
// A frame synchroniser needs a run-in before the target: ask for the target less
// RunInTicks(bits, bit rate).
#pragma once

#include <cstdint>

#include "ch10/recording_index.h"
#include "support/files.h"
#include "support/notes.h"

namespace tessel {

struct IndexSeek {
  std::int64_t offset = 0;        // where to start reading: a time packet's header, or 0
  bool from_time_packet = false;  // reading starts at `time_packet`
  IndexEntry time_packet;         // the time packet it starts at
};

// Where to start reading for everything from `target` (a time on the index's time line,
// RecordingIndex::Unwrap) on.
IndexSeek SeekIndex(const RecordingIndex& index, std::int64_t target);

// SeekIndex, with the time packet it starts at checked in the file (the index may not
// be the file's own). Adds the bytes read to `bytes_read`.
Status SeekRecording(InputFile& file, const RecordingIndex& index, std::int64_t target,
                         IndexSeek& seek, std::int64_t& bytes_read);

// Counter ticks (10 MHz) that `bits` bits take at `bits_per_second`, rounded up; 0 for
// no bits or no rate.
std::int64_t RunInTicks(std::int64_t bits, std::int64_t bits_per_second);

}  // namespace tessel
