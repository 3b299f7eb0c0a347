#include "ch10/recording_files.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tessel {

namespace fs = std::filesystem;

Status RecordingFiles::Open(const std::vector<std::string>& paths) {
  Close();
  bytes_read_ = 0;
  if (paths.empty()) return Status::Failed("no recording given");
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    if (DirectoryExists(path)) {
      Close();
      return Status::Failed("cannot open " + path + ": " + SystemErrorText(EISDIR));
    }
    for (std::size_t j = 0; j < i; ++j) {
      std::error_code ec;
      if (fs::equivalent(paths[j], path, ec) && !ec) {
        Close();
        return Status::Failed(path + " is given twice (as " + paths[j] + ")");
      }
    }
    InputFile file;
    if (!file.Open(path)) {
      error_ = file.error();
      Close();
      return Status::Failed(error_);
    }
    const std::int64_t size = std::max<std::int64_t>(file.Size(), 0);
    parts_.push_back({path, size_, size});
    size_ += size;
    files_.push_back(std::move(file));
  }
  error_.clear();
  return Status::Ok();
}

void RecordingFiles::Close() {
  files_.clear();
  parts_.clear();
  size_ = 0;
  position_ = 0;
}

std::size_t RecordingFiles::PartAt(std::int64_t offset) const {
  std::size_t part = 0;
  while (part + 1 < parts_.size() && offset >= parts_[part + 1].start) ++part;
  return part;
}

std::int64_t RecordingFiles::Read(void* buffer, std::size_t size) {
  if (files_.empty()) return -1;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t total = 0;
  while (static_cast<std::size_t>(total) < size && position_ < size_) {
    const std::size_t part = PartAt(position_);
    const RecordingPart& p = parts_[part];
    const std::int64_t within = position_ - p.start;
    const std::int64_t want = std::min<std::int64_t>(
        static_cast<std::int64_t>(size) - total, p.size - within);
    if (want <= 0) break;
    InputFile& file = files_[part];
    if (file.Seek(SeekOrigin::Begin, within) < 0) {
      error_ = "cannot read " + p.path + ": " + SystemErrorText(file.last_errno());
      return -1;
    }
    const std::int64_t got = file.Read(out + total, static_cast<std::size_t>(want));
    if (got < 0) {
      error_ = "cannot read " + p.path + ": " + SystemErrorText(file.last_errno());
      return -1;
    }
    total += got;
    position_ += got;
    bytes_read_ += got;
    // A file that shrank since Open: the rest of its bytes are missing, not the next
    // file's; the reader then finds the damage where they should be.
    if (got < want) break;
  }
  return total;
}

std::int64_t RecordingFiles::Seek(SeekOrigin origin, std::int64_t offset) {
  if (files_.empty()) return -1;
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position_;
  if (origin == SeekOrigin::End) base = size_;
  const std::int64_t target = base + offset;
  if (target < 0 || target > size_) return -1;
  position_ = target;
  return position_;
}

}  // namespace tessel
