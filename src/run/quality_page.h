// The data-quality page of a run: one self-contained HTML file (inline CSS and SVG, no
// script, nothing fetched) with per stream its lock timeline over the recording's time
// (green in lock, red lost, grey no data, amber where short stretches were merged, the
// skipped file ranges marked dark) and its figures, then the recording's damage:
// skipped ranges, checksum counts, sequence gaps and time packets.
//
// Every text that comes from the record (skip reasons, the source name) is escaped;
// times and numbers are written by the page itself, the same in every locale.
#pragma once

#include <string>
#include <string_view>

#include "run/quality_record.h"

namespace tessel {

// Width of a stream's timeline track on the page, in pixels.
inline constexpr double kPageTrackWidth = 760.0;
// Skipped ranges listed in the page's table; the rest are counted in a last row.
inline constexpr std::size_t kPageSkippedRows = 1000;

// `text` for HTML text and attribute values: & < > " ' escaped, control characters
// and bytes that are not UTF-8 replaced by U+FFFD.
std::string HtmlEscape(std::string_view text);

// The page. `source` names what it was made from (a recording, a run's JSON file).
std::string QualityPageHtml(const QualityRecord& record, const std::string& source);

// Writes the page to `path` whole or not at all: under a temporary name beside it,
// renamed once complete. The error ("cannot write <path>: <reason>"), empty on success.
std::string WriteQualityPage(const QualityRecord& record, const std::string& source,
                             const std::string& path);

}  // namespace tessel
