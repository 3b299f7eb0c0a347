// One writer per project: a run holds an exclusive lock on its project file while it
// writes the project's files. The lock is the system's (flock) on a lock file beside the
// project file ("<PRJ>.lock"), so it is released when the process ends however it ends;
// the holder writes one line into it saying who holds it, and removes the file when
// it lets go. Runs into different projects never wait for each other.
//
// Taking the lock also makes the project the owner of the temporaries written from now
// on and removes the temporaries an earlier run of the project left (killed runs).
#pragma once

#include <string>
#include <vector>

namespace tessel {

class ProjectLock {
 public:
  ProjectLock() = default;
  ~ProjectLock();
  ProjectLock(ProjectLock&& other) noexcept;
  ProjectLock& operator=(ProjectLock&& other) noexcept;
  ProjectLock(const ProjectLock&) = delete;
  ProjectLock& operator=(const ProjectLock&) = delete;

  // Takes the lock of `project_file` (DIR/TITLE.PRJ) without waiting; `holder` is the
  // line written into the lock file for a second run to show. False with error()
  // "project <file> is in use: <holder line>" when another run holds it, or "cannot
  // lock <file>: <reason>".
  [[nodiscard]] bool Acquire(const std::string& project_file, const std::string& holder);
  // Lets the lock go (also done by the destructor).
  void Release();
  bool held() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  // The stale temporaries Acquire removed.
  const std::vector<std::string>& removed_temporaries() const { return removed_; }
  // The lock file of a project file.
  static std::string LockPathFor(const std::string& project_file);

 private:
  int fd_ = -1;
  std::string path_;
  std::string error_;
  std::vector<std::string> removed_;
};

}  // namespace tessel
