// The decom setup (DDbase) file, extension "B72": one stream's decom setup, simulator,
// bit synchroniser and trailer blocks as raw byte images, each behind a 17-byte block
// header (int32 version, uint8 1, int32 0, int32 0, int32 tag).
//
//   offset       size  content
//        0         17  block header, tag 2
//       17         12  int32 11, int32 0, bytes 1 0 1 0
//       29    262 368  decomsetupstruct
//  262 397         17  block header, tag 0
//  262 414     65 876  simsetupstruct
//  328 290         17  block header, tag 0
//  328 307         36  bitsyncsetupstruct
//  328 343         17  block header, tag 0
//  328 360         20  trailer block, its first int32 written as 0
//
// Files of older versions are read with their fixes: below version 2 the SFID start
// bit is recomputed, below version 3 the PCM code is reset to NRZL. This program writes
// version 2, so every import resets the PCM code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "setup/decom_setup.h"
#include "support/notes.h"

namespace tessel {

inline constexpr std::int32_t kDdbaseFileVersion = 2;
inline constexpr std::size_t kDdbaseBlockHeaderBytes = 17;
inline constexpr std::size_t kDdbaseFileBytes = 328380;

// The bytes of a DDbase file holding the four blocks. Text fields are zero-filled past
// their terminator (and terminated in their last byte when a damaged record has none).
std::vector<std::uint8_t> DdbaseFileImage(const decomsetupstruct& decom, const simsetupstruct& sim,
                                          const trailerblockstruct& trailer,
                                          const bitsyncsetupstruct& bitsync);

// Writes the DDbase file; ok only when all 328 380 bytes reached the file. A file that
// cannot be created gives the notes "FAILED OPENING FILE FOR SAVE <path>" (an error
// shown in a box) and the system's reason, a failed write the reason as an error shown
// in a box; an incomplete file is removed.
Status WriteDdbaseFile(const std::string& path, const decomsetupstruct& decom,
                       const simsetupstruct& sim, const trailerblockstruct& trailer,
                       const bitsyncsetupstruct& bitsync);

// Reads a DDbase file (a relative path from the current directory) and applies
// the version fixes; a simulator block with out-of-range settings is reset to its
// defaults, the bit synchroniser keeps its hardware type, and the decom setup takes the
// bit synchroniser's bit rate. Refused, with the reason, a note "DDbase file <path>
// <reason>" (code 255) and all three records unchanged, when the file cannot be opened
// or read, ends inside any record, or holds a decom setup that fails validation or has
// a word of 0 or more than 64 bits (random bytes and blank files among them). A taken
// file's notes say what was repaired.
Status ReadDdbaseFile(const std::string& path, decomsetupstruct& decom, simsetupstruct& sim,
                      bitsyncsetupstruct& bitsync);

}  // namespace tessel
