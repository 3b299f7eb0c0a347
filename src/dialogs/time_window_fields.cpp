#include "dialogs/time_window_fields.h"

#include <array>
#include <cstdio>
#include <tuple>

#include "run/recording_set.h"
#include "support/format.h"

namespace tessel {

namespace {

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string WindowTimeText(const std::optional<WindowTime>& time) {
  if (!time) return {};
  if (time->relative) {
    // Up to six decimals, without trailing zeros.
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%.6f", time->seconds);
    std::string value = text.data();
    value.erase(value.find_last_not_of('0') + 1);
    if (value.back() == '.') value.pop_back();
    return "+" + value;
  }
  return TimeOfYearText(time->seconds);
}

void TimeWindowFields::Open(const RunState& state) {
  from_text_ = WindowTimeText(state.window.from);
  to_text_ = WindowTimeText(state.window.to);
  first_time_text_ = last_time_text_ = std::string(kUnknownTime);
  if (state.Ch10FileName.empty()) return;
  const RecordingSpan span = FindRecordingSpan(state.RecordingFiles());
  if (span.first) first_time_text_ = TimeOfYearText(*span.first);
  if (span.last) last_time_text_ = TimeOfYearText(*span.last);
}

std::string TimeWindowFields::Read(TimeWindow& window) const {
  TimeWindow read;
  for (const auto& [text, end, caption] :
       {std::tuple{&from_text_, &read.from, kFromCaption}, std::tuple{&to_text_, &read.to, kToCaption}}) {
    const std::string value = Trimmed(*text);
    if (value.empty()) continue;
    WindowTime time;
    const std::string error = ParseWindowTime(value, time);
    if (!error.empty()) return std::string(caption) + ": " + error;
    *end = time;
  }
  if (read.from && read.to && read.from->relative == read.to->relative &&
      read.from->seconds > read.to->seconds) {
    return "the time window is empty: " + Trimmed(from_text_) + " is after " + Trimmed(to_text_);
  }
  window = read;
  return {};
}

}  // namespace tessel
