// The quality record as JSON: the "quality" object of a run's summary (beside "run"),
// and its reading back from a run's JSON for the report command.
//
// Times are objects {"seconds": <time of year>, "text": "DDD:HH:MM:SS.ffffff"} (null
// where none is known); the text is written for people and ignored when read. Numbers
// that are not finite are written as null. Reading checks every member the record
// needs, in type and range, and names the first one that is wrong by its path
// ("quality.streams[1].timeline[4].state"); members it does not know are ignored.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "run/quality_record.h"

namespace tessel {

// Larger run summaries are refused unread: a whole run's JSON is far smaller.
inline constexpr std::int64_t kMaxRunJsonBytes = 32 * 1024 * 1024;
// Deeper nesting than a run summary's is refused while parsing.
inline constexpr int kMaxRunJsonDepth = 32;

// The "quality" object, members in the documented order.
nlohmann::ordered_json QualityToJson(const QualityRecord& record);
// Its text; `indent` spaces per level (negative: one line).
std::string QualityJsonText(const QualityRecord& record, int indent = 2);

struct QualityReadResult {
  QualityRecord record;
  std::string error;  // what was wrong; empty when the record was read
  bool ok() const { return error.empty(); }
};

// The record from a "quality" object.
QualityReadResult QualityFromJson(const nlohmann::json& quality);
// The record from a run summary's whole text (an object holding "quality").
QualityReadResult ReadRunQuality(std::string_view text);
// ReadRunQuality on a file; errors name the file: "cannot read F: <reason>",
// "F is not JSON: <where and why>", "F has no quality record: <why>".
QualityReadResult ReadRunQualityFile(const std::string& path);

}  // namespace tessel
