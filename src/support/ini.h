// INI settings files: "[section]" lines and "key=value" lines, section and key names
// matched without regard to case, untouched sections and keys kept as they are, CR LF
// line ends. An edit is written whole, once, through a temporary file that then
// replaces the original, so a crash never leaves half a file. Nothing is cached: reads
// always see the file as it is. Values read are at most 1,023 characters; a file larger
// than a settings file can be (4 MiB) is neither read nor replaced.
#pragma once

#include <string>
#include <vector>

namespace tessel {

// A value equal to this text reads as missing.
inline constexpr const char* kIniSentinel = "BOGUS SECTION or KEY";

// False (out unchanged) when the file, section or key is missing.
bool ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                   std::string& value);
// As ReadIniString, then ParseInt of the value.
bool ReadIniInt(const std::string& file, const std::string& section, const std::string& key,
                int& value);
// A settings file edited in memory and written once, whole and synced. Each set writes
// key=value in its section, creating section and key as needed; names and values that
// would break the line structure (CR, LF, '=' in a key, ']' in a section) are refused.
// A file that several runs share is written by one rename, the last writer winning.
class IniFileEdit {
 public:
  enum class Start {
    Empty,            // any earlier file is replaced, not merged into
    Existing,         // keeps what the file holds; one that cannot be read whole fails
    ExistingOrEmpty,  // keeps what the file holds when it reads as a settings file,
                      // else (not a regular file, binary, not "[section]"/"key=value"
                      // lines) starts empty and replaces it whole
  };
  IniFileEdit(std::string path, Start start);
  // False (and Commit fails) for a text that would break the file.
  bool SetString(const std::string& section, const std::string& key, const std::string& value);
  bool SetInt(const std::string& section, const std::string& key, int value);
  bool SetYesNo(const std::string& section, const std::string& key, bool value);
  // Writes the file; false when it could not be loaded, a set was refused or the write
  // failed (the file then keeps what it held).
  [[nodiscard]] bool Commit();

 private:
  std::string path_;
  std::vector<std::string> lines_;
  bool whole_ = true;
};

}  // namespace tessel
