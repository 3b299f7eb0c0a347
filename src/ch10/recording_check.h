// The first look at a file given as a recording: is it a Chapter 10 recording at all?
// A file that does not start with a packet header (sync pattern 0xEB25 and a header
// checksum that adds up) or holds no TMATS setup record among its first packets is
// refused before anything is set up or written.
#pragma once

#include <string>

namespace tessel {

// Packets looked at for the TMATS setup record (recorders write it first).
inline constexpr int kRecordingCheckPackets = 64;

// Empty when `path` is a regular file that starts with a Chapter 10 packet and holds a
// TMATS setup record; else one line: "cannot open <path>: <reason>" or
// "not a Chapter 10 recording: <path>: <what is wrong>".
std::string CheckChapter10Recording(const std::string& path);

}  // namespace tessel
