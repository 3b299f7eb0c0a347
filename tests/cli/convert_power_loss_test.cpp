// A conversion reported complete survives a power loss: its files are synced before
// their rename and the directory after. The run writes onto a loop-mounted ext4 file
// system that is then shut down as a power cut leaves it (EXT4_IOC_SHUTDOWN without
// flushing the journal), mounted again, and every file is compared with a lone run's.
// The file layer's own order of sync, rename and directory sync is tested through its
// fault injection in tests/support; this is the same promise on a real disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ch10/synthetic.h"
#include "common/test_files.h"

namespace {

namespace fs = std::filesystem;

// The ext4 shutdown request (linux/ext4.h is not installed everywhere).
constexpr unsigned long kExt4IocShutdown = _IOR('X', 125, std::uint32_t);
constexpr std::uint32_t kExt4GoingFlagsNoLogFlush = 2;

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// An ext4 image mounted on a loop device, unmounted and removed on destruction.
class LoopExt4 {
 public:
  explicit LoopExt4(const fs::path& where) : image_(where / "disk.img"), mount_(where / "mnt") {
    fs::create_directory(mount_);
    ready_ = Shell("truncate -s 96M '" + image_.string() + "'") &&
             Shell("mkfs.ext4 -q -F '" + image_.string() + "'") && Mount();
  }
  ~LoopExt4() {
    if (mounted_) Shell("umount '" + mount_.string() + "'");
  }
  LoopExt4(const LoopExt4&) = delete;
  LoopExt4& operator=(const LoopExt4&) = delete;

  bool ready() const { return ready_; }
  const fs::path& path() const { return mount_; }
  bool Mount() {
    mounted_ = Shell("mount -o loop '" + image_.string() + "' '" + mount_.string() + "'");
    return mounted_;
  }
  // Cuts the power: nothing written after this reaches the disk, the journal is not
  // flushed. Then unmounts and mounts again (the journal is replayed).
  bool PowerCut() {
    const int fd = ::open(mount_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    std::uint32_t flags = kExt4GoingFlagsNoLogFlush;
    const bool cut = ::ioctl(fd, kExt4IocShutdown, &flags) == 0;
    ::close(fd);
    mounted_ = !Shell("umount '" + mount_.string() + "'");
    return cut && !mounted_ && Mount();
  }

 private:
  fs::path image_;
  fs::path mount_;
  bool ready_ = false;
  bool mounted_ = false;
};

std::map<std::string, std::vector<std::uint8_t>> FinalFiles(const fs::path& directory) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    // Outputs only: not the log (clock times), the lock file or a temporary.
    if (!entry.is_regular_file() || entry.path().extension() == ".log" ||
        entry.path().extension() == ".lock" || name.front() == '.') {
      continue;
    }
    files[name] = tessel::test::ReadWholeFile(entry.path().string());
  }
  return files;
}

TEST(ConvertPowerLoss, FilesOfACompleteRunSurviveAPowerCut) {
  if (::geteuid() != 0) GTEST_SKIP() << "loop mounts need the superuser";
  tessel::test::TempDir dir;
  LoopExt4 disk(dir.path());
  if (!disk.ready()) GTEST_SKIP() << "this machine cannot mount a loop device";

  tessel::SynthOptions options;
  options.duration_seconds = 2.0;
  options.pcm.resize(2);
  const std::string recording = dir.File("flight.c10");
  ASSERT_TRUE(tessel::WriteSyntheticRecording(options, recording).ok);
  tessel::test::CliLimits limits;
  limits.cpu_seconds = 120;
  // A first run on the disk gives the files expected (their texts name the directory);
  // they are removed, and that is synced, before the run that meets the power cut.
  const fs::path out = disk.path() / "out";
  fs::create_directory(out);
  const std::vector<std::string> args = {"convert", recording, "--project",
                                         (out / "plan.prj").string()};
  ASSERT_EQ(tessel::test::RunCliLimited(args, dir.path(), limits).status, 0);
  const auto expected = FinalFiles(out);
  ASSERT_FALSE(expected.empty());
  for (const auto& [name, bytes] : expected) fs::remove(out / name);
  ASSERT_TRUE(Shell("sync"));
  ASSERT_EQ(tessel::test::RunCliLimited(args, dir.path(), limits).status, 0);
  ASSERT_TRUE(disk.PowerCut());
  const auto after = FinalFiles(out);
  EXPECT_EQ(after.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    ASSERT_TRUE(after.count(name)) << name << " lost";
    EXPECT_TRUE(after.at(name) == bytes) << name << " differs after the power cut";
  }
}

}  // namespace
