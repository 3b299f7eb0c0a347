// Following a growing text file.
#include "log_follower.h"

#include <QFile>

namespace tessel::gui {

LogFollower::Update LogFollower::Poll(std::int64_t limit) {
  Update update;
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) {
    update.missing = true;
    update.restart = offset_ > 0;
    offset_ = 0;
    return update;
  }
  const std::int64_t size = file.size();
  if (size < offset_) {
    update.restart = true;
    offset_ = 0;
  }
  if (size == offset_ || !file.seek(offset_)) return update;
  const QByteArray bytes = file.read(std::min(size - offset_, limit));
  offset_ += bytes.size();
  update.text = QString::fromLocal8Bit(bytes);
  update.text.remove(QLatin1Char('\r'));
  return update;
}

}  // namespace tessel::gui
