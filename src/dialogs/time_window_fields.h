// The time window fields of the stream setup dialog: From and To (empty: the whole
// recording; DDD:HH:MM:SS[.ffffff], or +SECONDS after the first time packet), with the
// recording's first and last IRIG time shown beside them.
#pragma once

#include <string>
#include <string_view>

#include "run/run_state.h"

namespace tessel {

class TimeWindowFields {
 public:
  static constexpr std::string_view kFromCaption = "Convert From";
  static constexpr std::string_view kToCaption = "To";
  static constexpr std::string_view kFirstCaption = "First IRIG Time";
  static constexpr std::string_view kLastCaption = "Last IRIG Time";
  static constexpr std::string_view kHint = "empty: the whole recording";
  // Shown for a recording without a usable time packet.
  static constexpr std::string_view kUnknownTime = "unknown (no time packet)";

  // Fills the fields from the state's window and finds the recording's first and last
  // IRIG time (a few reads at its start and end).
  void Open(const RunState& state);

  const std::string& from_text() const { return from_text_; }
  const std::string& to_text() const { return to_text_; }
  void SetFrom(std::string text) { from_text_ = std::move(text); }
  void SetTo(std::string text) { to_text_ = std::move(text); }
  const std::string& first_time_text() const { return first_time_text_; }
  const std::string& last_time_text() const { return last_time_text_; }

  // Reads the fields into `window`: "" when they read, else why not (the field named);
  // `window` is left as it was then.
  std::string Read(TimeWindow& window) const;

 private:
  std::string from_text_;
  std::string to_text_;
  std::string first_time_text_{kUnknownTime};
  std::string last_time_text_{kUnknownTime};
};

// A window end as the field shows it: "" for an open end.
std::string WindowTimeText(const std::optional<WindowTime>& time);

}  // namespace tessel
