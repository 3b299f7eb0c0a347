// Several files converted as one recording: the checks before the run.
//
// The files are converted in the order given, so each must come from the same recorder
// setup: the channels the setup record (TMATS) a file starts with describes must be
// those of the first file (channel ID, data type, data link and packing), else the set is refused naming
// the first difference. The same file given twice is refused (its data would be
// converted twice). Files whose first time packets are not in the order given are
// converted as given, with a warning naming them. A file after the first that does not
// start with a setup record (a recording cut at any packet) is taken as it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tmats/tmats_tables.h"

namespace tessel {

struct RecordingSetCheck {
  std::string refusal;                // why the files cannot be one recording; "" when they can
  std::vector<std::string> warnings;  // files out of time order
};

// The first difference between the channels of two setup records ("" when none), with
// the files' names for the text.
std::string ChannelDifference(const TmatsTables& first, const std::string& first_name,
                              const TmatsTables& other, const std::string& other_name);

// Checks `paths` (two or more files; one passes at once).
RecordingSetCheck CheckRecordingSet(const std::vector<std::string>& paths);

// The first and last time of year of a recording (in one or several files): its first
// and latest data packet timed by its first usable time packet; nothing without one.
struct RecordingSpan {
  std::optional<double> first;
  std::optional<double> last;
};
RecordingSpan FindRecordingSpan(const std::vector<std::string>& paths);

// The time of year of the first usable time packet of `path`, when it has one.
std::optional<double> FirstTimePacketTime(const std::string& path);

}  // namespace tessel
