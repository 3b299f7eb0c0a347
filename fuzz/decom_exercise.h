// What the converter does with a decom setup it has read (from TMATS or a DDbase
// file): the frame synchroniser takes its layout and synchronises a few chunks, and
// the archive header is built and rendered from it. Shared by the setup-file targets.
#pragma once

#include <cstdint>
#include <span>

#include "setup/decom_setup.h"

namespace tessel::fuzz {

// Sets a synchroniser up from `setup` (bit mode) and, when it takes the layout, feeds
// it chunks cut from `stream` (at most a few chunks, each at most 16 383 words); then
// renders the archive header of the setup.
void ExerciseDecomSetup(const decomsetupstruct& setup, std::span<const std::uint8_t> stream);

}  // namespace tessel::fuzz
