// What a piece of the core has to tell the operator, returned instead of written.
//
// The core (ch10, tmats, setup, pcm, pdbase) neither logs nor shows boxes nor beeps: a
// function gives back its Notes, in the order the lines are to appear, and the app layer
// decides where they go (the log, a box, the speaker; see support/operator.h). A Note
// carries the line's text and code, its level (which also names the tone: none, the
// warning tone or the error tone) and whether a person must see it in a box.
//
// Long-running objects (the file reader, the packet and stream processors) keep their
// notes in a NoteList that the caller drains after each call, so the lines come out in
// the order they would have been written. A list holds at most kMaxNoteBytes of text; a
// call that gives more (only a debug dump of an absurd packet can) keeps the first
// lines and one line saying how many were dropped.
//
// Status is the result of a call that can fail: its reason when it did, and its notes.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tessel {

// Info: a log line. Warning and Error: the warning or error tone, then the log line.
enum class NoteLevel { Info, Warning, Error };

struct Note {
  NoteLevel level = NoteLevel::Info;
  std::string text;
  int code = 0;
  // A person must see it: a box ("INFO", "WARNING" or "ERROR" by level) after the line.
  bool show = false;
  // An empty line follows the line, and the box shows the text with its CR LF.
  bool spaced = false;
  // The box's caption when it is not the level's (the box then has the information
  // icon); empty for the level's own.
  std::string caption;
  // False for a note that is only its tone: no line, no box.
  bool line = true;

  static Note Info(std::string text, int code, bool show = false);
  // The text with CR LF, so that an empty line follows it.
  static Note Spaced(std::string text, int code, bool show = false);
  static Note Warning(std::string text, int code, bool show = false);
  static Note Error(std::string text, int code, bool show = false);
  // The level's tone alone.
  static Note Tone(NoteLevel level);
  bool operator==(const Note&) const = default;
};

using Notes = std::vector<Note>;

// Appends `more` to `notes`, in order.
void Append(Notes& notes, Notes more);

// The text of every note, in order (for tests and for texts built from notes).
std::vector<std::string> NoteTexts(const Notes& notes);

// Most text a NoteList keeps between two drains.
inline constexpr std::size_t kMaxNoteBytes = std::size_t{64} << 20;

// The notes of a long-running object, bounded, drained by its caller after each call.
class NoteList {
 public:
  explicit NoteList(std::size_t max_bytes = kMaxNoteBytes) : max_bytes_(max_bytes) {}

  void Add(Note note);
  void Add(Notes notes);
  bool empty() const { return notes_.empty() && dropped_ == 0; }
  // The notes since the last drain, oldest first (and the dropped-lines note when the
  // bound was reached); the list is empty afterwards.
  [[nodiscard]] Notes Take();

 private:
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::size_t dropped_ = 0;
  Notes notes_;
};

// What a call that can fail gives back: why it failed (empty when it did not) and
// what the operator is to be told, in order, either way.
struct [[nodiscard]] Status {
  std::string reason;
  Notes notes;

  static Status Ok(Notes notes = {}) { return Status{{}, std::move(notes)}; }
  // `why` must say something: an empty reason is taken as "failed".
  static Status Failed(std::string why, Notes notes = {});

  bool ok() const { return reason.empty(); }
  explicit operator bool() const { return ok(); }
};

}  // namespace tessel
