#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "setup/ddbase_file.h"
#include "setup/decom_setup.h"

namespace tessel::fuzz {

namespace {

std::string MakeScratchDirectory() {
  std::string base = "/dev/shm";
  std::error_code error;
  if (!std::filesystem::is_directory(base, error)) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  std::string pattern = base + "/tessel-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("tessel fuzz: cannot create a scratch directory");
    std::abort();
  }
  return pattern;
}

void RemoveScratchDirectory() {
  std::error_code error;
  std::filesystem::remove_all(ScratchDirectory(), error);
}

}  // namespace

const std::string& ScratchDirectory() {
  static const std::string directory = [] {
    std::string made = MakeScratchDirectory();
    return made;
  }();
  static const bool registered = std::atexit(RemoveScratchDirectory) == 0;
  (void)registered;
  return directory;
}

std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchDirectory() + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror("tessel fuzz: cannot create the input file");
    std::abort();
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) {
      std::perror("tessel fuzz: cannot write the input file");
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

std::vector<std::uint8_t> DefaultDdbaseImage() {
  auto decom = NewDecomSetup();
  auto sim = std::make_unique<simsetupstruct>();
  SetSimDefaults(*sim);
  trailerblockstruct trailer{};
  SetTrailerDefaults(trailer);
  bitsyncsetupstruct bitsync{};
  SetBitSyncDefaults(bitsync, 0);
  return DdbaseFileImage(*decom, *sim, trailer, bitsync);
}

}  // namespace tessel::fuzz
