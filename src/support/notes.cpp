#include "support/notes.h"

#include <iterator>

namespace tessel {

Note Note::Info(std::string text, int code, bool show) {
  return Note{NoteLevel::Info, std::move(text), code, show, false, {}, true};
}

Note Note::Spaced(std::string text, int code, bool show) {
  return Note{NoteLevel::Info, std::move(text), code, show, true, {}, true};
}

Note Note::Warning(std::string text, int code, bool show) {
  return Note{NoteLevel::Warning, std::move(text), code, show, false, {}, true};
}

Note Note::Error(std::string text, int code, bool show) {
  return Note{NoteLevel::Error, std::move(text), code, show, false, {}, true};
}

Note Note::Tone(NoteLevel level) {
  return Note{level, {}, 0, false, false, {}, false};
}

void Append(Notes& notes, Notes more) {
  if (notes.empty()) {
    notes = std::move(more);
    return;
  }
  notes.insert(notes.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
}

std::vector<std::string> NoteTexts(const Notes& notes) {
  std::vector<std::string> texts;
  texts.reserve(notes.size());
  for (const Note& note : notes) texts.push_back(note.text);
  return texts;
}

void NoteList::Add(Note note) {
  if (dropped_ > 0 || bytes_ + note.text.size() > max_bytes_) {
    ++dropped_;
    return;
  }
  bytes_ += note.text.size();
  notes_.push_back(std::move(note));
}

void NoteList::Add(Notes notes) {
  for (Note& note : notes) Add(std::move(note));
}

Notes NoteList::Take() {
  Notes taken = std::move(notes_);
  notes_.clear();
  if (dropped_ > 0) {
    taken.push_back(Note::Info(std::to_string(dropped_) + " more log lines of this packet dropped",
                               static_cast<int>(dropped_ > 999999 ? 999999 : dropped_)));
  }
  bytes_ = 0;
  dropped_ = 0;
  return taken;
}

Status Status::Failed(std::string why, Notes notes) {
  return Status{why.empty() ? std::string("failed") : std::move(why), std::move(notes)};
}

}  // namespace tessel
