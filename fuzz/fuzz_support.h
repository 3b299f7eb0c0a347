// Helpers shared by the fuzz targets: a private scratch directory per process and
// fuzz input written to a file in it, for the readers that only take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessel::fuzz {

// The process's scratch directory (created on first use under TMPDIR, or /dev/shm
// when it exists, so the file round trips stay in memory), removed at exit.
const std::string& ScratchDirectory();

// Writes the bytes to ScratchDirectory()/name (replacing it) and returns the path.
// Aborts when the file cannot be written: the target would test nothing.
std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// A DDbase file image of the default decom, simulator, trailer and bit synchroniser
// blocks: the well-formed starting point the DDbase target and its seeds mutate.
std::vector<std::uint8_t> DefaultDdbaseImage();

}  // namespace tessel::fuzz
