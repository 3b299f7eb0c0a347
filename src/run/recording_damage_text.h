// What the file reader found damaged in a recording, told as lines for the conversion
// summary, the log and `tessel-cli info`, and as a JSON object.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ch10/recording_damage.h"
#include "run/json_text.h"

namespace tessel {

// Skipped ranges and channels with sequence gaps given one by one in the lines; the
// rest are summed up in one line.
inline constexpr std::size_t kMaxDamageLines = 20;

// Nothing for an undamaged recording. Else "skipped N bytes in K places" with a line
// per range ("  at byte O: B bytes, reason"), "bad header checksums: N", "bad data
// checksums: N (the packets were converted)" and per channel "sequence gaps on channel
// C: G gaps, P packets missing". A truncated last packet is the end's to tell, not these.
std::vector<std::string> RecordingDamageLines(const RecordingDamage& damage);

// {"bytes_skipped", "skipped_places", "skipped": [{"offset", "bytes", "reason"}...],
// "truncated_last_packet": {"offset", "bytes"} or null, "bad_header_checksums",
// "bad_data_checksums", "sequence_gaps": [{"channel", "gaps", "packets_missing"}...]}.
Json RecordingDamageJson(const RecordingDamage& damage);

}  // namespace tessel
