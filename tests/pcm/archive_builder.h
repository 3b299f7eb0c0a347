// Builds small archive files for tests: a decom setup of a given shape and an archive
// of numbered records whose frames, header words and device values are predictable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/test_files.h"
#include "pcm/archive.h"
#include "setup/decom_setup.h"

namespace tessel::test {

// A defaulted setup with the given frame shape and bit rate (16-bit words).
inline std::unique_ptr<decomsetupstruct> ArkSetup(int words_per_frame, int frames_per_interrupt,
                                                  int bit_rate = 1'024'000) {
  auto setup = NewDecomSetup();
  setup->WordsPerFrame = static_cast<std::int16_t>(words_per_frame);
  setup->FramesPerInterrupt = static_cast<std::int16_t>(frames_per_interrupt);
  setup->CommonWordLength = 16;
  setup->BitRate = bit_rate;
  return setup;
}

// Data word `w` of frame `f` of record `r`.
inline std::uint16_t ArkTestWord(std::size_t r, std::size_t f, std::size_t w) {
  return static_cast<std::uint16_t>(r * 0x1000 + f * 0x100 + w);
}

// What WriteTestArchive wrote.
struct TestArchive {
  arkheaderstruct header;
  ArkLineOffsets offsets;
  std::vector<double> time_stamps;  // one per record
};

// Writes an archive of `records` records to `path`: frame f of record r has the time
// start + (r x frames + f) x frame_time and subframe ID f, its words ArkTestWord(r, f, w);
// the device values are ArkDeviceValues(time stamp, bit rate, 2). Start and Stop are
// rewritten at the end with the first and last frame times; the year is `year`.
inline TestArchive WriteTestArchive(const std::string& path, const decomsetupstruct& setup,
                                    std::size_t records, double start, double frame_time,
                                    int year = 2024) {
  TestArchive out;
  ArkFile file;
  file.SetYearSource([year] { return year; });
  if (!file.Create(path)) return out;
  out.header = BuildArkHeader(setup, 0, "SETUP.B72", ArkTagNames());
  out.offsets = WriteArkHeader(file, out.header);
  const auto words = static_cast<std::size_t>(out.header.WordsPerFrame);
  const auto frames = static_cast<std::size_t>(out.header.FramesPerInterrupt);
  double last = 0.0;
  for (std::size_t r = 0; r < records; ++r) {
    std::vector<std::uint16_t> serial;
    for (std::size_t f = 0; f < frames; ++f) {
      last = start + static_cast<double>(r * frames + f) * frame_time;
      for (std::uint16_t h : ArkFrameHeaderWords(static_cast<int>(f), last)) serial.push_back(h);
      for (std::size_t w = 0; w < words; ++w) serial.push_back(ArkTestWord(r, f, w));
    }
    const double stamp = start + static_cast<double>(r * frames) * frame_time;
    out.time_stamps.push_back(stamp);
    WriteArkRecord(file, stamp, serial, ArkDeviceValues(stamp, setup.BitRate, 2));
  }
  if (records > 0) UpdateArkTimes(file, out.offsets.start_line, start, out.offsets.stop_line, last);
  if (!file.Close()) return TestArchive{};  // as for a file that cannot be created
  out.header.StartTime = records > 0 ? start : 0.0;
  out.header.StopTime = last;
  return out;
}

// The header bytes (text, fill, CR LF and NUL) of `header` with its numbers written in
// full: the writer cuts the frame counts to five digits, which hostile or damaged
// files need not do.
inline std::vector<std::uint8_t> FullNumberArkHeader(const arkheaderstruct& header) {
  const std::vector<std::pair<std::string_view, std::int32_t>> numbers = {
      {kArkBlockSizeTotalLabel, header.BlockSizeTotal},
      {kArkBlockSizeSerialLabel, header.BlockSizeSerial},
      {kArkBlockSizeDeviceLabel, header.BlockSizeDevice},
      {kArkWordsPerFrameLabel, header.WordsPerFrame},
      {kArkFramesPerInterruptLabel, header.FramesPerInterrupt}};
  std::string text;
  for (std::string line : ArkHeaderLines(header, 2024)) {
    for (const auto& [label, value] : numbers) {
      if (line.rfind(label, 0) == 0) line = std::string(label) + std::to_string(value);
    }
    text += line + "\r\n";
  }
  text.resize(static_cast<std::size_t>(kArkFillEnd), kArkFillChar);
  text += "\r\n";
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// Writes an archive of `records` records of `frames_per_interrupt` frames of
// `words_per_frame` words each and twelve device values, as a sparse file: the records
// take no disk and read as zeros. Returns the record size.
inline std::int64_t WriteSparseArchive(const std::string& path, std::int32_t words_per_frame,
                                       std::int32_t frames_per_interrupt, std::int64_t records) {
  arkheaderstruct header;
  header.WordsPerFrame = words_per_frame;
  header.FramesPerInterrupt = frames_per_interrupt;
  header.BlockSizeSerial = (words_per_frame + kArkFrameHeaderWordCount) * frames_per_interrupt * 2;
  header.BlockSizeDevice = static_cast<std::int32_t>(kArkDeviceValueCount * 8);
  header.BlockSizeTotal =
      kArkTimeStampBytes + kArkMiscBytes + header.BlockSizeSerial + header.BlockSizeDevice;
  header.StatusTagNames = ArkTagNames();
  WriteWholeFile(path, FullNumberArkHeader(header));
  std::filesystem::resize_file(
      path, static_cast<std::uintmax_t>(kArkRecordsOffset + records * header.BlockSizeTotal));
  return header.BlockSizeTotal;
}

}  // namespace tessel::test
