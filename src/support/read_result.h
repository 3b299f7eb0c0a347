// The outcome of reading a file that someone picked (a setup file given on the command
// line or chosen in a dialog): taken, or refused with the reason, so that the caller
// can show why in its own words (a log line, a box, a command-line error).
#pragma once

#include <string>
#include <utility>

namespace tessel {

struct [[nodiscard]] ReadResult {
  // Why the file was refused, without the file's name ("ends inside its simulator
  // block (1000 of 328380 bytes)"); empty when it was taken.
  std::string reason;

  static ReadResult Taken() { return {}; }
  static ReadResult Refused(std::string why) {
    return ReadResult{why.empty() ? std::string("refused") : std::move(why)};
  }

  bool ok() const { return reason.empty(); }
  explicit operator bool() const { return ok(); }
};

}  // namespace tessel
