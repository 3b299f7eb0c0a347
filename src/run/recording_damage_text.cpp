#include "run/recording_damage_text.h"

#include <algorithm>
#include <cstdint>

namespace tessel {

namespace {

std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::vector<std::string> RecordingDamageLines(const RecordingDamage& damage) {
  std::vector<std::string> lines;
  if (damage.skipped_places > 0) {
    lines.push_back("skipped " + Plural(static_cast<std::uint64_t>(damage.bytes_skipped), "byte", "bytes") +
                    " in " + Plural(damage.skipped_places, "place", "places"));
    const std::size_t shown = std::min(damage.skipped.size(), kMaxDamageLines);
    for (std::size_t i = 0; i < shown; ++i) {
      const SkippedBytes& range = damage.skipped[i];
      lines.push_back("  at byte " + std::to_string(range.offset) + ": " +
                      Plural(static_cast<std::uint64_t>(range.bytes), "byte", "bytes") + ", " +
                      range.reason);
    }
    if (damage.skipped_places > shown) {
      lines.push_back("  and " + Plural(damage.skipped_places - shown, "more place", "more places"));
    }
  }
  if (damage.bad_header_checksums > 0) {
    lines.push_back("bad header checksums: " + std::to_string(damage.bad_header_checksums));
  }
  if (damage.bad_data_checksums > 0) {
    lines.push_back("bad data checksums: " + std::to_string(damage.bad_data_checksums) +
                    " (the packets were converted)");
  }
  const std::size_t channels = std::min(damage.sequence_gaps.size(), kMaxDamageLines);
  for (std::size_t i = 0; i < channels; ++i) {
    const ChannelSequenceGaps& g = damage.sequence_gaps[i];
    lines.push_back("sequence gaps on channel " + std::to_string(g.channel) + ": " +
                    Plural(g.gaps, "gap", "gaps") + ", " +
                    Plural(g.packets_missing, "packet missing", "packets missing"));
  }
  if (damage.sequence_gaps.size() > channels) {
    lines.push_back("sequence gaps on " +
                    Plural(damage.sequence_gaps.size() - channels, "more channel", "more channels"));
  }
  return lines;
}

Json RecordingDamageJson(const RecordingDamage& damage) {
  Json skipped = Json::array();
  for (const SkippedBytes& range : damage.skipped) {
    skipped.push_back({{"offset", range.offset}, {"bytes", range.bytes}, {"reason", range.reason}});
  }
  Json gaps = Json::array();
  for (const ChannelSequenceGaps& g : damage.sequence_gaps) {
    gaps.push_back(
        {{"channel", g.channel}, {"gaps", g.gaps}, {"packets_missing", g.packets_missing}});
  }
  const Json truncated =
      damage.truncated_bytes > 0
          ? Json{{"offset", damage.truncated_offset}, {"bytes", damage.truncated_bytes}}
          : Json();
  return {{"bytes_skipped", damage.bytes_skipped},
          {"skipped_places", damage.skipped_places},
          {"skipped", std::move(skipped)},
          {"truncated_last_packet", truncated},
          {"bad_header_checksums", damage.bad_header_checksums},
          {"bad_data_checksums", damage.bad_data_checksums},
          {"sequence_gaps", std::move(gaps)}};
}

}  // namespace tessel
