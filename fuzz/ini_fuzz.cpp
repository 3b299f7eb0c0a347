// INI settings files: reading a key from any file content, then editing it and reading
// the value back (an edit that was written must read back as written).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "support/ini.h"

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(40);
  const std::string key = input.ConsumeRandomLengthString(40);
  const std::string value = input.ConsumeRandomLengthString(1100);
  const std::string content = input.ConsumeRemainingBytesAsString();
  const std::string path = fuzz::WriteScratchFile(
      "settings.ini", reinterpret_cast<const std::uint8_t*>(content.data()), content.size());

  std::string read;
  (void)ReadIniString(path, section, key, read);
  int number = 0;
  (void)ReadIniInt(path, section, key, number);

  IniFileEdit edit(path, IniFileEdit::Start::Existing);
  edit.SetString(section, key, value);
  if (edit.Commit()) {
    std::string back;
    const bool found = ReadIniString(path, section, key, back);
    if (value == kIniSentinel) {
      if (found) std::abort();
    } else if (!found || back != value.substr(0, 1023)) {
      std::abort();
    }
  }
  return 0;
}
