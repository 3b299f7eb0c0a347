// One recording stored in several files (a recorder that splits a flight into files of
// a few gigabytes), presented as one byte stream: the files follow one another in the
// order given, so a reader walks them as if they were one file and a packet, or a minor
// frame, that runs on into the next file is found whole. A file that ends inside a
// packet the next file does not continue is damage the reader finds as in one file.
//
// The same file named twice (by any path) is refused at Open: its packets would be
// converted twice. Reads are counted, so a caller can tell how much of the recording a
// seek spared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/notes.h"

namespace tessel {

// One file of the chain and where its bytes start in the whole.
struct RecordingPart {
  std::string path;
  std::int64_t start = 0;
  std::int64_t size = 0;
};

class RecordingFiles {
 public:
  // Opens every file, in order; refused with the first that cannot be opened ("cannot
  // open <path>: <reason>"), a directory, or a file given twice ("<path> is given twice
  // (as <other>)"). An empty list is refused too.
  [[nodiscard]] Status Open(const std::vector<std::string>& paths);
  void Close();
  bool is_open() const { return !files_.empty(); }

  // Reads up to `size` bytes at the position, running on across files; the count read
  // (short only at the end of the last file), -1 when a file cannot be read.
  std::int64_t Read(void* buffer, std::size_t size);
  // The new position in the whole, or -1 (outside 0..Size()).
  std::int64_t Seek(SeekOrigin origin, std::int64_t offset);
  std::int64_t Position() const { return position_; }
  // The files' sizes added up, as they were at Open.
  std::int64_t Size() const { return size_; }
  // Why the last Open or Read failed.
  const std::string& error() const { return error_; }

  const std::vector<RecordingPart>& parts() const { return parts_; }
  // The file holding byte `offset` of the whole (the last one past the end).
  std::size_t PartAt(std::int64_t offset) const;
  // Bytes read since Open (kept after Close).
  std::int64_t bytes_read() const { return bytes_read_; }

 private:
  std::vector<InputFile> files_;
  std::vector<RecordingPart> parts_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  std::int64_t bytes_read_ = 0;
  std::string error_;
};

}  // namespace tessel
