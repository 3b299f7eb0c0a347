#include "tmats/tmats_b_group.h"

#include <cstddef>

namespace tessel {

void ParseBGroup(const TmatsLineList& lines, const RGroupTable& r_table, const MGroupTable& m_table,
                 BGroupTable& table) {
  table = BGroupTable{};

  // The bus groups named by DLN lines that match a multiplex, or else a recorder
  // channel's bus data link name straight away, in text order.
  for (const tmatslinestruct& line : lines) {
    if (line.Group != "B") continue;
    std::string_view code;
    if (!FindKnownCode(TmatsGroup::B, line, code)) continue;
    if (line.GroupNum > kMaxBusGroups) break;
    if (code != "DLN") continue;
    bgroupstruct group;
    int m_index = 0;
    int channel_index = 0;
    std::int32_t track = 0;
    if (FindMGroupByLinkName(m_table, line.Result, m_index)) {
      group.MGroupIndex = m_index;
      group.TrackChannelId = m_table.groups[static_cast<std::size_t>(m_index)].TrackChannelId;
    } else if (FindBusChannelByLinkName(r_table, line.Result, channel_index, track)) {
      group.MGroupIndex = -1;
      group.TrackChannelId = track;
    } else {
      continue;
    }
    group.MultiplexNum = line.GroupNum;
    group.MGroupDataLinkNameId = line.Result;
    table.groups.push_back(group);
    if (table.groups.size() == static_cast<std::size_t>(kMaxBusGroups)) break;
  }

  for (bgroupstruct& group : table.groups) {
    for (const tmatslinestruct& line : lines) {
      std::string_view code;
      if (line.Group == "B" && line.GroupNum == group.MultiplexNum &&
          FindKnownCode(TmatsGroup::B, line, code) && code == "DLN") {
        group.DataLinkName = line.Result;
      }
    }
  }
}

std::string BGroupDumpText(const bgroupstruct& group) {
  return "\r\nMGroupDataLinkNameId = " + group.MGroupDataLinkNameId +
         "\r\nMGroupIndex = " + std::to_string(group.MGroupIndex) +
         "\r\nTrackChannelId(channel) = " + std::to_string(group.TrackChannelId) +
         "\r\nMultiplexNum = " + std::to_string(group.MultiplexNum) +
         "\r\nDLN  - Data Link Name = " + group.DataLinkName +
         "\r\nBID  - Bus ID = " + std::to_string(group.MultiplexNum) + "\r\n";
}

Notes DumpBGroup(const BGroupTable& table) {
  Notes notes = {Note::Info("", 0),
                 Note::Info("TMATS BUS INFO -------------------------------------------\r\n", 0)};
  int index = 0;
  for (const bgroupstruct& group : table.groups) {
    notes.push_back(Note::Info(BGroupDumpText(group), index));
    ++index;
  }
  return notes;
}

}  // namespace tessel
