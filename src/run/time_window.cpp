#include "run/time_window.h"

#include <charconv>
#include <cmath>

#include "support/format.h"

namespace tessel {

namespace {

constexpr double kSecondsPerDay = 86'400.0;

// A whole number of exactly `digits` digits, at most `most`.
bool ReadField(std::string_view text, std::size_t digits, int most, int& value) {
  if (text.size() != digits) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0 && value <= most;
}

}  // namespace

std::string ParseWindowTime(std::string_view text, WindowTime& time) {
  const std::string shown = "\"" + std::string(text) + "\"";
  if (!text.empty() && text.front() == '+') {
    const std::string_view number = text.substr(1);
    double seconds = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), seconds,
                                           std::chars_format::fixed);
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() ||
        !std::isfinite(seconds) || seconds < 0.0) {
      return shown + " is not +SECONDS (seconds after the first time packet)";
    }
    time = {seconds, true};
    return {};
  }
  const std::string expected = shown + " is not a time of year DDD:HH:MM:SS[.ffffff]";
  if (text.size() < 12 || text[3] != ':' || text[6] != ':' || text[9] != ':') return expected;
  int day = 0;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  if (!ReadField(text.substr(0, 3), 3, 366, day) || day < 1 ||
      !ReadField(text.substr(4, 2), 2, 23, hours) || !ReadField(text.substr(7, 2), 2, 59, minutes) ||
      !ReadField(text.substr(10, 2), 2, 59, seconds)) {
    return expected;
  }
  double fraction = 0.0;
  if (text.size() > 12) {
    const std::string_view digits = text.substr(13);
    if (text[12] != '.' || digits.empty() || digits.size() > 6) return expected;
    int value = 0;
    if (!ReadField(digits, digits.size(), 999'999, value)) return expected;
    fraction = value / std::pow(10.0, static_cast<double>(digits.size()));
  }
  time = {day * kSecondsPerDay + hours * 3600.0 + minutes * 60.0 + seconds + fraction, false};
  return {};
}

ResolvedWindow ResolveWindow(const TimeWindow& window, double first_time_packet) {
  ResolvedWindow resolved;
  const auto at = [first_time_packet](const WindowTime& t) {
    return t.relative ? first_time_packet + t.seconds : t.seconds;
  };
  if (window.from) resolved.from = at(*window.from);
  if (window.to) resolved.to = at(*window.to);
  return resolved;
}

std::string WindowProblem(const ResolvedWindow& window, double first, double last) {
  if (window.from && window.to && *window.from > *window.to) {
    return "the time window is empty: it starts at " + TimeOfYearText(*window.from) +
           " and ends before, at " + TimeOfYearText(*window.to);
  }
  if ((window.from && *window.from > last) || (window.to && *window.to < first)) {
    return "the time window " + (window.from ? TimeOfYearText(*window.from) : "(start)") +
           " to " + (window.to ? TimeOfYearText(*window.to) : "(end)") +
           " lies outside the recording, which runs from " + TimeOfYearText(first) + " to " +
           TimeOfYearText(last);
  }
  return {};
}

}  // namespace tessel
