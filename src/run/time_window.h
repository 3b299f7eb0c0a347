// The time window a run converts: from and to as times of year ("DDD:HH:MM:SS[.ffffff]")
// or as seconds after the first time packet ("+SECONDS"); either end may be left open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// One end of a window.
struct WindowTime {
  double seconds = 0.0;   // a time of year, or seconds after the first time packet
  bool relative = false;  // "+SECONDS"
  bool operator==(const WindowTime&) const = default;
};

struct TimeWindow {
  std::optional<WindowTime> from;
  std::optional<WindowTime> to;
  bool empty_request() const { return !from && !to; }
};

// Reads "DDD:HH:MM:SS[.ffffff]" (day 1..366, hours, minutes and seconds in range, up to
// six decimals) or "+SECONDS"; "" when read, else why not.
std::string ParseWindowTime(std::string_view text, WindowTime& time);

// The window's ends as times of year, given the first time packet's time of year.
struct ResolvedWindow {
  std::optional<double> from;
  std::optional<double> to;
};
ResolvedWindow ResolveWindow(const TimeWindow& window, double first_time_packet);

// Why the resolved window converts nothing of a recording timed `first` to `last`
// (times of year): "" when it may convert something.
std::string WindowProblem(const ResolvedWindow& window, double first, double last);

}  // namespace tessel
