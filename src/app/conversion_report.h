// Texts of a conversion for the command line: the progress line, the summary as text
// and as JSON. The command line only prints them; tests read them.
#pragma once

#include <string>

#include "app/convert_request.h"
#include "run/conversion_run.h"

namespace tessel {

// One progress line: percent (100 once the whole recording was read), packets, MB/s of
// the recording read since the start, IRIG time and each stream's lock state ("1:LOCK
// 2:SEARCH"). `elapsed_seconds` is the time since the run started. With `width` above 0
// the line is at most that many characters: the streams' detail is shortened first
// ("1:L 2:S", then "locked 1/2"), then the time's microseconds, the packet count, the
// rate and the time are left out; the bare percent is cut as a last resort.
std::string ConversionProgressLine(const ConversionDisplay& display, double elapsed_seconds,
                                   int stream_count, int width = 0);

// The summary as lines of text: per stream its channel, frames processed, lost frames,
// records written and the archive with its size (or why it is incomplete); then what
// stopped the run, the rates (MB/s of recording read, and Mbit/s of PCM synchronised and
// of video when the run had such streams), and every incomplete archive.
std::string ConversionSummaryText(const ConversionSummary& summary);
// The time window's line (its ends, where the walk started and how, bytes read) and why
// it converts nothing; "" for a run of the whole recording.
std::string WindowSummaryText(const ConversionSummary& summary);

// Why a command did not end with status 0, for the JSON document.
struct ConversionError {
  std::string message;
  int exit = 0;
};

// The whole outcome as one JSON document: the project and log files, the setup files
// written, the run's status and end and per stream `index`, `channel`, `video`,
// `frames`, `lost`, `records`, `archive`, `archive_bytes`, `archive_ok` and `error`.
// `summary` is null when no run was made; `error`, when given, adds
// "error": {"message", "exit"}.
std::string ConversionJson(const ConvertSetupReport& setup, const ConversionSummary* summary,
                           const std::string& project = {}, const std::string& log = {},
                           const ConversionError* error = nullptr);

}  // namespace tessel
