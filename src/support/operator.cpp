#include "support/operator.h"

namespace tessel {

UserInterface* Operator::set_ui(UserInterface* ui) {
  UserInterface* previous = ui_;
  ui_ = ui;
  return previous;
}

void Operator::Message(const std::string& text, int code, bool show) {
  if (log_ != nullptr) log_->Write(text, code);
  if (show && log_ != nullptr && log_->open()) Box("INFO", text, BoxIcon::Information);
}

void Operator::MessageSpaced(const std::string& text, int code, bool show) {
  const std::string spaced = text + "\r\n";
  Message(spaced, code, false);
  if (show) Box("INFO", spaced, BoxIcon::Information);
}

void Operator::Warning(const std::string& text, int code, bool show) {
  BeepWarning();
  Message(text, code, false);
  if (show) Box("WARNING", text, BoxIcon::Warning);
}

void Operator::Error(const std::string& text, int code, bool show) {
  BeepError();
  Message(text, code, false);
  if (show) Box("ERROR", text, BoxIcon::Error);
}

void Operator::Report(const Notes& notes) {
  for (const Note& note : notes) {
    if (!note.line) {
      if (note.level == NoteLevel::Warning) BeepWarning();
      if (note.level == NoteLevel::Error) BeepError();
      continue;
    }
    if (!note.caption.empty()) {
      if (note.level == NoteLevel::Warning) BeepWarning();
      if (note.level == NoteLevel::Error) BeepError();
      Message(note.text, note.code, false);
      if (note.show) Box(note.caption, note.text, BoxIcon::Information);
      continue;
    }
    switch (note.level) {
      case NoteLevel::Info:
        if (note.spaced) {
          MessageSpaced(note.text, note.code, note.show);
        } else {
          Message(note.text, note.code, note.show);
        }
        break;
      case NoteLevel::Warning:
        Warning(note.text, note.code, note.show);
        break;
      case NoteLevel::Error:
        Error(note.text, note.code, note.show);
        break;
    }
  }
}

void Operator::Box(const std::string& caption, const std::string& text, BoxIcon icon) {
  if (ui_ != nullptr) ui_->MessageBox(caption, text, icon);
}

void Operator::ProcessPendingEvents() {
  if (ui_ != nullptr) ui_->ProcessPendingEvents();
}

double Operator::ClockNow() {
  return log_ != nullptr ? log_->ClockNow() : TimeOfYearNow();
}

}  // namespace tessel
