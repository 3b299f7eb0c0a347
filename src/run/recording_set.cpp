#include "run/recording_set.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "ch10/data_types.h"
#include "ch10/packet.h"
#include "ch10/packet_processor.h"
#include "ch10/recording_files.h"
#include "ch10/time_lookahead.h"
#include "ch10/time_seek.h"
#include "ch10/time_source.h"
#include "support/format.h"
#include "tmats/tmats_reader.h"
#include "tmats/tmats_vocabulary.h"

namespace tessel {

namespace {

std::string NameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string ChannelText(const rgroupstruct& c) {
  std::string text = "channel " + std::to_string(c.TrackNumChannelId) + " (" +
                     std::string(ChannelDataTypeName(c.ChannelDataType));
  if (c.PcmDataLinkNameSet) text += ", link " + c.PcmDataLinkName;
  return text + ")";
}

bool SameChannel(const rgroupstruct& a, const rgroupstruct& b) {
  return a.TrackNumChannelId == b.TrackNumChannelId && a.ChannelDataType == b.ChannelDataType &&
         a.PcmDataLinkName == b.PcmDataLinkName && a.DataPackMode == b.DataPackMode;
}

// The file starts with a setup record: a packet sync pattern and data type 0x01 (read
// as the setup record of the first file is, whatever its header checksum says).
bool StartsWithSetupRecord(const std::string& path) {
  InputFile file;
  std::array<std::uint8_t, kCh10HeaderSize> bytes{};
  if (!file.Open(path) || file.Read(bytes.data(), bytes.size()) != std::int64_t{kCh10HeaderSize})
    return false;
  ch10pktheaderstruct header{};
  return DecodeHeader(bytes, header) && header.SyncPattern == kCh10SyncPattern &&
         header.DataType == kDataTypeSetupRecord;
}

}  // namespace

std::string ChannelDifference(const TmatsTables& first, const std::string& first_name,
                              const TmatsTables& other, const std::string& other_name) {
  const auto& a = first.r.channels;
  const auto& b = other.r.channels;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size() && i < b.size() && SameChannel(a[i], b[i])) continue;
    const std::string in_first = i < a.size() ? ChannelText(a[i]) : "no channel";
    const std::string in_other = i < b.size() ? ChannelText(b[i]) : "no channel";
    return other_name + " is not from the same recorder setup as " + first_name +
           ": its channel " + std::to_string(i + 1) + " is " + in_other + " where " +
           first_name + " has " + in_first;
  }
  return {};
}

std::optional<double> FirstTimePacketTime(const std::string& path) {
  const std::optional<TimePacketAhead> ahead = FindFirstTimePacket(path, std::nullopt);
  if (!ahead) return std::nullopt;
  return TimePacketTimeOfYear(ahead->packet, ahead->header);
}

RecordingSpan FindRecordingSpan(const std::vector<std::string>& paths) {
  RecordingSpan span;
  if (paths.empty()) return span;
  const std::optional<TimePacketAhead> ahead = FindFirstTimePacket(paths.front(), std::nullopt);
  if (!ahead) return span;
  const double offset =
      TimePacketTimeOfYear(ahead->packet, ahead->header) - RtcSeconds(ahead->header);
  RecordingFiles files;
  if (!files.Open(paths).ok()) return span;
  constexpr std::int64_t kSearch = std::int64_t{4} << 20;
  const std::optional<HeaderAt> first = FindFirstDataHeader(files, kSearch);
  const std::optional<HeaderAt> last = FindLastHeader(files, kSearch);
  if (first) span.first = RtcSeconds(first->header) + offset;
  if (last) span.last = RtcSeconds(last->header) + offset;
  return span;
}

RecordingSetCheck CheckRecordingSet(const std::vector<std::string>& paths) {
  RecordingSetCheck check;
  if (paths.size() < 2) return check;
  RecordingFiles files;
  if (const Status opened = files.Open(paths); !opened.ok()) {
    check.refusal = opened.reason;
    return check;
  }
  files.Close();
  TmatsTables first;
  static_cast<void>(ReadTmatsFromRecording(paths.front(), false, first));
  for (std::size_t i = 1; i < paths.size(); ++i) {
    // A file cut from a recording at any packet carries no setup record of its own.
    if (!StartsWithSetupRecord(paths[i])) continue;
    TmatsTables other;
    static_cast<void>(ReadTmatsFromRecording(paths[i], false, other));
    check.refusal = ChannelDifference(first, NameOf(paths.front()), other, NameOf(paths[i]));
    if (!check.refusal.empty()) return check;
  }
  std::optional<double> previous = FirstTimePacketTime(paths.front());
  for (std::size_t i = 1; i < paths.size(); ++i) {
    const std::optional<double> time = FirstTimePacketTime(paths[i]);
    if (time && previous && *time < *previous) {
      check.warnings.push_back(NameOf(paths[i]) + " starts at " + TimeOfYearText(*time) +
                               ", before " + NameOf(paths[i - 1]) + " (" +
                               TimeOfYearText(*previous) +
                               "): the files are converted in the order given, not in time order");
    }
    if (time) previous = time;
  }
  return check;
}

}  // namespace tessel
