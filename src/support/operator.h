// The person at the desk, as the app layer reaches them: the log they read afterwards,
// the user interface (boxes, prompts, file dialogs, pending events) and the speaker.
//
// The front end (the main window, a command-line command, a test) makes the three,
// puts them in one Operator and hands it down by reference; nothing here is
// process-wide. Any of the three may be missing (nullptr): its lines, boxes or tones
// then go nowhere. The core below the app layer never sees it: it returns Notes, which
// Report turns into lines, tones and boxes in order.
#pragma once

#include <string>

#include "support/clock.h"
#include "support/log.h"
#include "support/notes.h"
#include "support/ui.h"

namespace tessel {

class Operator {
 public:
  Operator(Log* log, UserInterface* ui, Speaker* speaker) : log_(log), ui_(ui), speaker_(speaker) {}

  Log* log() const { return log_; }
  UserInterface* ui() const { return ui_; }
  Speaker* speaker() const { return speaker_; }
  void set_log(Log* log) { log_ = log; }
  // Puts another user interface in place; returns the one it replaces.
  UserInterface* set_ui(UserInterface* ui);

  // One line; with `show` and an open log, an "INFO" box.
  void Message(const std::string& text, int code, bool show = false);
  // The text followed by CR LF (an empty line follows it); with `show`, an "INFO" box.
  void MessageSpaced(const std::string& text, int code, bool show = false);
  // The warning tone, one line, and with `show` a "WARNING" box.
  void Warning(const std::string& text, int code, bool show = false);
  // The error tone, one line, and with `show` an "ERROR" box.
  void Error(const std::string& text, int code, bool show = false);
  // Each note in order: its tone, its line and, when it is to be shown, its box.
  void Report(const Notes& notes);

  // A box, without a line.
  void Box(const std::string& caption, const std::string& text, BoxIcon icon);
  void BeepWarning() { tessel::BeepWarning(speaker_); }
  void BeepError() { tessel::BeepError(speaker_); }
  void BeepDone() { tessel::BeepDone(speaker_); }
  // Lets the toolkit repaint and take the Abort button.
  void ProcessPendingEvents();
  // The log clock's time of year in seconds (the system's without an open log).
  double ClockNow();

 private:
  Log* log_;
  UserInterface* ui_;
  Speaker* speaker_;
};

// Another user interface in an operator's place while it lives (a command line's
// answers standing in for a person), the previous one restored afterwards.
class ScopedOperatorUi {
 public:
  ScopedOperatorUi(Operator& op, UserInterface* ui) : op_(op), previous_(op.set_ui(ui)) {}
  ~ScopedOperatorUi() { op_.set_ui(previous_); }
  ScopedOperatorUi(const ScopedOperatorUi&) = delete;
  ScopedOperatorUi& operator=(const ScopedOperatorUi&) = delete;

 private:
  Operator& op_;
  UserInterface* previous_;
};

}  // namespace tessel
