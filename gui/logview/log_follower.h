// Following a growing text file: each poll returns what was appended since the last
// one, or tells that the file was replaced (shorter than what was read) so the viewer
// starts over. Lines of the log end with CR LF; the viewer shows them without the CR.
#pragma once

#include <QString>
#include <cstdint>

namespace tessel::gui {

class LogFollower {
 public:
  explicit LogFollower(QString path) : path_(std::move(path)) {}

  struct Update {
    bool restart = false;  // the file was recreated: clear what is shown first
    bool missing = false;  // the file does not exist (yet)
    QString text;          // newly appended text
  };
  // Reads what was appended, at most `limit` bytes at a time so a huge log never has to
  // fit in memory at once.
  Update Poll(std::int64_t limit = 4 * 1024 * 1024);
  const QString& path() const { return path_; }

 private:
  QString path_;
  std::int64_t offset_ = 0;
};

}  // namespace tessel::gui
