// The signals that stop a conversion the way the Abort button does: SIGINT, SIGTERM,
// SIGHUP and SIGPIPE. Their handler only records the signal (async-signal-safe); the
// run's progress callback sees it, the run finishes its outputs, and the command exits
// with 128 + the signal's number.
//
// The record is process-wide, as a signal handler can reach nothing else; with the log's
// descriptor for the fatal-signal line (support/log.h) and the single-instance lock
// (app/main_window.h) it is one of the three process-wide pieces.
#pragma once

namespace tessel::cli {

// Installs the handler for the four signals for as long as it lives, then restores
// what was there. One at a time.
class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;
};

// The first signal received since the scope began; 0 when none.
int ReceivedSignal();

}  // namespace tessel::cli
