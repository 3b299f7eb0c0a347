#include "tmats/tmats_m_group.h"

#include <array>
#include <cstddef>
#include <vector>

namespace tessel {

Notes ParseMGroup(const TmatsLineList& lines, const RGroupTable& r_table, MGroupTable& table) {
  Notes notes;
  table = MGroupTable{};
  // The lines of multiplex g go to work entry g - 1, whatever their order in the text;
  // a later line of the same attribute overrides an earlier one.
  std::array<mgroupstruct, kMaxMultiplexGroups> work;
  std::array<bool, kMaxMultiplexGroups> has_link{};
  std::vector<std::size_t> order;  // entries in the order of their first DLN line
  bool overflow = false;
  for (const tmatslinestruct& line : lines) {
    if (line.Group != "M") continue;
    std::string_view code;
    if (!FindKnownCode(TmatsGroup::M, line, code)) continue;
    if (line.GroupNum > kMaxMultiplexGroups) {
      // A multiplex numbered beyond the table has nowhere to go; said once.
      if (code == "DLN" && !overflow) {
        overflow = true;
        notes.push_back(
            Note::Warning("Exceeded Max Multiplex Channels To Parse", kMaxMultiplexGroups));
      }
      continue;
    }
    const auto g = static_cast<std::size_t>(line.GroupNum - 1);
    mgroupstruct& entry = work[g];
    entry.MultiplexNum = line.GroupNum;
    if (code == "ID") {
      entry.RGroupDataLinkNameId = line.Result;
    } else if (code == "BSG1") {
      entry.SignalType = BasebandSignalIndex(line.Result);
    } else if (code == "DLN") {
      entry.DataLinkName = line.Result;
      if (!has_link[g]) order.push_back(g);
      has_link[g] = true;
    }
  }

  for (const std::size_t g : order) {
    int channel_index = 0;
    std::int32_t track = 0;
    if (!FindRChannelByLinkName(r_table, work[g].RGroupDataLinkNameId, channel_index, track)) {
      continue;
    }
    mgroupstruct group = work[g];
    group.RGroupIndex = channel_index;
    group.TrackChannelId = track;
    table.groups.push_back(group);
  }
  return notes;
}

std::string MGroupDumpText(const mgroupstruct& group) {
  return "\r\nRGroupIndex = " + std::to_string(group.RGroupIndex) +
         "\r\nTrackChannelId = " + std::to_string(group.TrackChannelId) +
         "\r\nMultiplexNum = " + std::to_string(group.MultiplexNum) +
         "\r\nID   - RGroupDataLinkNameId = " + group.RGroupDataLinkNameId +
         "\r\nBSG1 - SignalType = " + std::string(BasebandSignalName(group.SignalType)) +
         "\r\nDLN  - DataLinkName = " + group.DataLinkName + "\r\n";
}

Notes DumpMGroup(const MGroupTable& table) {
  Notes notes = {
      Note::Info("", 0),
      Note::Info("TMATS MULTIPLEX INFO -------------------------------------------\r\n", 0)};
  int index = 0;
  for (const mgroupstruct& group : table.groups) {
    notes.push_back(Note::Info(MGroupDumpText(group), index));
    ++index;
  }
  return notes;
}

bool FindMGroupByLinkName(const MGroupTable& table, std::string_view name, int& index) {
  index = 0;
  if (name.empty()) return false;
  for (std::size_t i = 0; i < table.groups.size(); ++i) {
    if (table.groups[i].DataLinkName == name) {
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

}  // namespace tessel
