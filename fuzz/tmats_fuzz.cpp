// TMATS text: the line splitter and parser, the R, M, P and B group parsers, the dump
// texts of every table, and the decom setups the P groups derive (frame synchroniser
// and archive header).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "decom_exercise.h"
#include "tmats/tmats_lines.h"
#include "tmats/tmats_p_group.h"
#include "tmats/tmats_tables.h"

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  TmatsSplitStats stats;
  const TmatsLineList lines = ParseTmatsText(text, &stats);
  if (lines.size() > kTmatsMaxLines) std::abort();
  for (const tmatslinestruct& line : lines) {
    if (line.NumLevels < 0 || line.NumLevels > kTmatsMaxLevels) std::abort();
    (void)TmatsLineDumpText(line);
    (void)TmatsLeadingNumber(line.Result);
  }

  TmatsTables tables;
  PGroupTable formats;
  static_cast<void>(LoadTmatsText(text, tables, PGroupHooks(formats)));
  if (tables.r.channels.size() > static_cast<std::size_t>(kMaxRecorderChannels)) std::abort();
  if (tables.m.groups.size() > static_cast<std::size_t>(kMaxMultiplexGroups)) std::abort();
  if (formats.groups.size() > static_cast<std::size_t>(kMaxPcmFormats)) std::abort();
  if (tables.b.groups.size() > static_cast<std::size_t>(kMaxBusGroups)) std::abort();

  (void)RRecorderDumpText(tables.r.recorder);
  for (const rgroupstruct& channel : tables.r.channels) (void)RChannelDumpText(channel);
  for (const mgroupstruct& group : tables.m.groups) (void)MGroupDumpText(group);
  for (const bgroupstruct& group : tables.b.groups) (void)BGroupDumpText(group);
  for (const pgroupstruct& group : formats.groups) {
    (void)PGroupDumpText(group);
    fuzz::ExerciseDecomSetup(*group.DecomSetup, std::span<const std::uint8_t>(data, size));
  }
  return 0;
}
