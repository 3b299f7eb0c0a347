// The program's name, version, copyright and licence, as the log banner, --version and
// the about box show them.
#pragma once

namespace tessel {

inline constexpr const char* kProgramName = "Tessel";
inline constexpr const char* kProgramVersion = TESSEL_VERSION;
inline constexpr const char* kCopyrightLine = "Copyright (c) The Tessel developers";
// The licence of the whole program; LICENSE at the top of the source tree holds its text.
inline constexpr const char* kLicenceName = "MIT";

}  // namespace tessel
