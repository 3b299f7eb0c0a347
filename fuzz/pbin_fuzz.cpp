// The binary PDbase file: loading any bytes as a PBIN file. A load is all or nothing,
// a refused file has a reason, and a loaded database holds exactly the records the file
// length gives under a header of a known version and type; its header and records then
// render as the ASCII file's lines.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "pdbase/pdbase.h"
#include "pdbase/pdbase_ascii.h"
#include "pdbase/pdbase_binary.h"

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteScratchFile("setup.pbin", data, size);
  static auto database = std::make_unique<pdbaseclass>(3);
  const Status read = loadfromfilepdbasebinary(3, *database, path);
  if (read) {
    const std::size_t records = (size - kPdbaseHeaderSize) / kPdbaseParamSize;
    if (size < kPdbaseHeaderSize || (size - kPdbaseHeaderSize) % kPdbaseParamSize != 0 ||
        static_cast<std::size_t>(database->NumParams()) != records) {
      std::abort();
    }
    // Only a header of a known version and type is taken.
    const double version = database->header.FileVersion;
    const std::int32_t type = database->header.eDbaseType;
    if (!(version >= 1.0 && version <= kPdbaseFileVersion) || type < 0 || type > 2) std::abort();
    (void)PdbaseHeaderLines(database->header);
    for (const pdbaseparamstruct& param : database->Params()) (void)PdbaseParamLine(param);
  } else if (read.reason.empty()) {
    std::abort();
  }
  return 0;
}
