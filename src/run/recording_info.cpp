// Filling the recording summary: one walk with the file reader, the time packets
// decoded by a time-stream packet processor, the TMATS tables read by the reader's
// setup record pass; then the text and JSON forms of the summary.
#include "run/recording_info.h"

#include <algorithm>
#include <array>
#include <climits>
#include <span>
#include <utility>

#include "ch10/file_reader.h"
#include "ch10/index_packet.h"
#include "ch10/packet.h"
#include "ch10/packet_processor.h"
#include "ch10/read_packet.h"
#include "run/json_text.h"
#include "run/recording_damage_text.h"
#include "setup/decom_setup.h"
#include "support/files.h"
#include "support/format.h"
#include "support/operator.h"
#include "tmats/tmats_p_group.h"
#include "tmats/tmats_vocabulary.h"

namespace tessel {

namespace {

// Packets between two progress calls, as the conversion run refreshes its display.
constexpr std::int64_t kProgressPackets = 200;
// The cell text of a statistics row without packets.
constexpr const char* kNoCount = "-----";

// Decodes the time packets of the walk exactly as a conversion run's time stream does.
class TimeDecoder {
 public:
  TimeDecoder() : processor_(-1, kKindTime, irig_, switches_) {}
  void Take(std::span<const std::uint8_t> packet) {
    if (!DecodeHeader(packet, record_.Header)) return;
    SplitPacketBody(packet.subspan(kCh10HeaderSize), record_, payload_);
    processor_.Process(record_, payload_);
    ++decoded_;
    if (!first_offset_ && irig_.HasTime) first_offset_ = irig_.IrigTimeOffset;
  }
  std::int64_t Decoded() const { return decoded_; }
  double IrigTime() const { return irig_.IrigTime; }
  // The offset between IRIG time and the relative time counter of the first time packet.
  std::optional<double> FirstOffset() const { return first_offset_; }

 private:
  IrigTimeState irig_;
  DebugSwitches switches_;  // all off: decoding writes nothing to the log
  ch10pktprocessorclass processor_;
  ch10pktstruct record_;
  std::vector<std::uint8_t> payload_;
  std::int64_t decoded_ = 0;
  std::optional<double> first_offset_;
};

// A text from the recording made safe for a terminal: control characters as \xNN.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20U || byte == 0x7FU) {
      out += "\\x" + HexText(byte, 2, false);
    } else {
      out += c;
    }
  }
  return out;
}

// Rows of cells laid out in columns two blanks apart, each as wide as its widest cell.
std::string Columns(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line.append(widths[c] - row[c].size() + 2, ' ');
    }
    out += line + "\n";
  }
  return out;
}

std::string IrigTimeText(const RecordingInfo& info) {
  if (info.time_packets == 0) return "none (no time packet)";
  const std::string packets =
      info.time_packets == 1 ? "one time packet"
                             : "last of " + std::to_string(info.time_packets) + " time packets";
  return TimeOfYearText(info.irig_time) + " (" + packets + ")";
}

RecordingChannelInfo ChannelInfoOf(const rgroupstruct& channel) {
  RecordingChannelInfo info;
  info.track = channel.TrackNumChannelId;
  info.type = std::string(ChannelDataTypeCode(channel.ChannelDataType));
  info.source = channel.DataSourceId;
  if (channel.PcmDataLinkNameSet) {
    info.link = channel.PcmDataLinkName;
  } else if (channel.BusDataLinkNameSet) {
    info.link = channel.BusDataLinkName;
  }
  info.enabled = channel.ChannelEnabled != 0;
  return info;
}

}  // namespace

const char* RecordingEndName(RecordingEnd reason) {
  switch (reason) {
    case RecordingEnd::NotOpened:
      return "not_opened";
    case RecordingEnd::Complete:
      return "complete";
    case RecordingEnd::HeaderCut:
      return "header_cut";
    case RecordingEnd::PacketCut:
      return "packet_cut";
    case RecordingEnd::ReadFailed:
      return "read_failed";
    case RecordingEnd::Stopped:
      return "stopped";
  }
  return "";
}

RecordingPcmFormatInfo PcmFormatInfoOf(const pgroupstruct& group) {
  RecordingPcmFormatInfo info;
  info.group = group.MultiplexNum;
  info.link = group.DataLinkName.empty() ? group.MGroupDataLinkNameId : group.DataLinkName;
  info.channel = group.TrackChannelId;
  info.refused = group.LayoutRefusal;
  info.notes = group.LayoutNotes;
  if (!group.DecomSetup) return info;
  // Validation corrects the setup in place: it runs on a copy so the table stays as
  // the P group left it.
  const auto setup = std::make_unique<decomsetupstruct>(*group.DecomSetup);
  const DecomCheck check = ValidateDecomSetup(0, *setup);
  info.valid = check.ok;
  info.error_code = check.error_code;
  info.message = check.message;
  const decomsetupstruct& s = *group.DecomSetup;
  info.words_per_frame = s.WordsPerFrame;
  info.common_word_length = s.CommonWordLength;
  info.fsp = RecordText(s.FrmSyncPat);
  info.fsp_radix = EnumText(kRadixNames, s.FrmSyncPatRadix);
  info.fsp_length = s.FrmSyncPatLen;
  info.subframes = s.NumSubframes;
  info.sync_method = EnumText(kSyncMethodNames, s.eSyncMethod);
  info.sfid_word = s.SubFrameIdWord;
  info.sfid_start_bit = s.SubFrameIdStartBitLsb;
  info.first_frame = s.FirstFrame;
  info.last_frame = s.LastFrame;
  info.frames_per_interrupt = s.FramesPerInterrupt;
  info.bit_rate = s.BitRate;
  return info;
}

bool FillRecordingInfo(const std::string& path, RecordingInfo& info,
                       const RecordingInfoOptions& options) {
  info = RecordingInfo{};
  info.path = path;
  for (int row = 0; row < kStatisticsRows; ++row) {
    info.types[static_cast<std::size_t>(row)].label = std::string(StatisticsRowLabel(row));
  }

  TmatsTables tables;
  PGroupTable p_table;
  filereaderclass reader;
  reader.SetSetupRecordReader([&](const std::string& name) {
    const TmatsReadResult read =
        ReadTmatsFromRecording(name, options.dump, tables, PGroupHooks(p_table));
    info.tmats_status = read.status;
    if (options.op != nullptr) options.op->Report(read.notes);
  });
  if (const Status opened = reader.Open(path); !opened) {
    info.open_error = opened.reason;
    return false;
  }
  info.opened = true;
  info.size = reader.FileSize();

  TimeDecoder time;
  std::int64_t offset = 0;  // where the packet after the last one read starts
  bool stopped = false;
  std::uint32_t length = 0;
  int kind = 0;
  std::int64_t index_packets = 0;  // root and node index packets met
  std::optional<double> first_rtc;  // of the first and the latest data packet
  std::optional<double> last_rtc;
  while (!reader.NextPacket(length, kind)) {
    if (reader.PacketsRead() == 1) {
      info.have_first_packet = true;
      info.first_packet_type = reader.Header().DataType;
    }
    offset += length;
    if (kind == kKindTime) time.Take(reader.Packet());
    const std::uint8_t type = reader.Header().DataType;
    if (type != kDataTypeSetupRecord && type != kDataTypeRecordingIndex) {
      const double rtc = RtcSeconds(reader.Header());
      if (!first_rtc) first_rtc = rtc;
      last_rtc = std::max(last_rtc.value_or(rtc), rtc);
    }
    if (reader.Header().DataType == kDataTypeRecordingIndex) ++index_packets;
    if (options.progress && reader.PacketsRead() % kProgressPackets == 0 &&
        !options.progress(reader.PercentProcessed())) {
      stopped = true;
      break;
    }
  }

  // The reader notes only why its walk ended.
  const Notes walk_notes = reader.TakeNotes();
  if (options.op != nullptr) options.op->Report(walk_notes);
  info.packets = reader.PacketsRead();
  for (int row = 0; row < kStatisticsRows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    const ch10typestatstruct& stats = reader.Statistics()[r];
    info.types[r].count = stats.Count;
    info.types[r].channel = stats.ChannelId;
    info.types[r].last_time = stats.LastTime;
    info.types[r].interval = stats.Interval;
  }
  info.time_packets = time.Decoded();
  info.irig_time = time.IrigTime();
  if (time.FirstOffset() && first_rtc && last_rtc) {
    info.first_time = *first_rtc + *time.FirstOffset();
    info.last_time = *last_rtc + *time.FirstOffset();
  }
  if (stopped) {
    info.end.reason = RecordingEnd::Stopped;
    info.end.offset = offset;
  } else {
    info.end = reader.End();
  }
  info.damage = reader.Damage();
  reader.Close();
  info.index = ReadRecordingIndexInfo(path, index_packets);

  info.recorder_manufacturer = tables.r.recorder.StorageMfgr;
  info.recorder_model = tables.r.recorder.StorageModel;
  info.channels_assumed = tables.r.fallback;
  for (const rgroupstruct& channel : tables.r.channels) {
    info.channels.push_back(ChannelInfoOf(channel));
  }
  for (const pgroupstruct& group : p_table.groups) {
    info.pcm_formats.push_back(PcmFormatInfoOf(group));
  }
  return true;
}

std::array<std::string, 4> TypeRowTexts(const RecordingTypeInfo& row) {
  if (row.count == 0) return {kNoCount, kNoCount, kNoCount, kNoCount};
  const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(row.count, UINT32_MAX));
  return {HexText(count, 8, true), FixedText(5, 0, row.channel), TimeOfYearText(row.last_time),
          FixedText(12, 6, row.interval)};
}

std::string RecordingEndText(const RecordingEndInfo& end) {
  const std::string at = " at byte " + std::to_string(end.offset);
  const std::string length = std::to_string(end.packet_length);
  switch (end.reason) {
    case RecordingEnd::NotOpened:
      return "the recording could not be opened";
    case RecordingEnd::Complete:
      return "end of file after the last whole packet";
    case RecordingEnd::HeaderCut:
      return "the file ends inside a packet header" + at;
    case RecordingEnd::PacketCut:
      return "the file ends inside a packet of " + length + " bytes" + at;
    case RecordingEnd::ReadFailed:
      return "the file could not be read" + at;
    case RecordingEnd::Stopped:
      return "stopped" + at;
  }
  return {};
}

std::string TmatsStatusText(TmatsRecordStatus status) {
  switch (status) {
    case TmatsRecordStatus::NotOpened:
      return "not opened";
    case TmatsRecordStatus::NoPacket:
      return "no packet";
    case TmatsRecordStatus::Whole:
      return "whole";
    case TmatsRecordStatus::Cut:
      return "cut";
    case TmatsRecordStatus::Short:
      return "short";
  }
  return {};
}

std::string RecordedSpanText(const RecordingInfo& info) {
  if (!info.first_time || !info.last_time) return "unknown (no time packet)";
  return TimeOfYearText(*info.first_time) + " to " + TimeOfYearText(*info.last_time);
}

std::string RecordingInfoText(const RecordingInfo& info) {
  std::string first_packet = "none";
  if (info.have_first_packet) {
    first_packet = HexText(info.first_packet_type, 2, true) + " " +
                   std::string(DataTypeName(info.first_packet_type));
  }
  const std::vector<std::string> damage_lines = RecordingDamageLines(info.damage);
  std::string out = Columns({
      {"Recording", Printable(info.path)},
      {"Size", std::to_string(info.size) + " bytes"},
      {"Num Ch 10 Pkts", FixedText(12, 0, static_cast<double>(info.packets))},
      {"IRIG Time", IrigTimeText(info)},
      {"Recorded", RecordedSpanText(info)},
      {"End", RecordingEndText(info.end)},
      {"Index packets", Printable(RecordingIndexText(info.index))},
      {"TMATS", "first packet " + first_packet + ", read " + TmatsStatusText(info.tmats_status)},
      {"Recorder", Printable(info.recorder_manufacturer + " " + info.recorder_model)},
      {"Damage", damage_lines.empty() ? "none" : damage_lines.front()},
  });
  // The damage's further lines under its first.
  for (std::size_t i = 1; i < damage_lines.size(); ++i) out += "  " + damage_lines[i] + "\n";

  std::vector<std::vector<std::string>> types = {{"Data type", "Pkt Cnt", "Ch ID", "TOY", "Dt"}};
  for (const RecordingTypeInfo& row : info.types) {
    const auto cells = TypeRowTexts(row);
    types.push_back({row.label, cells[0], cells[1], cells[2], cells[3]});
  }
  out += "\n" + Columns(types);

  out += "\nRecorder channels (" + std::to_string(info.channels.size()) + ")";
  if (info.channels_assumed) out += ": TMATS gives no channel count, one PCM channel assumed";
  out += "\n";
  std::vector<std::vector<std::string>> channels = {
      {"Ch #", "Data Type", "Ch ID", "Data Source", "Link", "Enabled"}};
  for (std::size_t i = 0; i < info.channels.size(); ++i) {
    const RecordingChannelInfo& c = info.channels[i];
    channels.push_back({std::to_string(i + 1), c.type, std::to_string(c.track), Printable(c.source),
                        c.link.empty() ? "-" : Printable(c.link), YesNoText(c.enabled)});
  }
  if (!info.channels.empty()) out += Columns(channels);

  out += "\nPCM formats (" + std::to_string(info.pcm_formats.size()) + ")\n";
  for (const RecordingPcmFormatInfo& f : info.pcm_formats) {
    out += "P-" + std::to_string(f.group) + "  link " + Printable(f.link) + "  channel " +
           std::to_string(f.channel) + "\n";
    const std::string validation =
        f.valid ? "OK" : "ERROR " + std::to_string(f.error_code) + ": " + f.message;
    if (!f.refused.empty()) out += "  REFUSED: " + Printable(f.refused) + "\n";
    for (const std::string& note : f.notes) out += "  Note: " + Printable(note) + "\n";
    out += Columns({
        {"  Words per frame", std::to_string(f.words_per_frame)},
        {"  Common word length", std::to_string(f.common_word_length)},
        {"  Frame sync pattern",
         Printable(f.fsp) + " (" + f.fsp_radix + ", " + std::to_string(f.fsp_length) + " bits)"},
        {"  Subframes", std::to_string(f.subframes)},
        {"  Sync method", f.sync_method},
        {"  SFID word",
         std::to_string(f.sfid_word) + ", start bit " + std::to_string(f.sfid_start_bit)},
        {"  Frames", std::to_string(f.first_frame) + " to " + std::to_string(f.last_frame)},
        {"  Frames per interrupt", std::to_string(f.frames_per_interrupt)},
        {"  Bit rate", std::to_string(f.bit_rate)},
        {"  Validation", validation},
    });
  }
  return out;
}

namespace {

Json TimeJson(const std::optional<double>& t) {
  return t ? Json(TimeOfYearText(*t)) : Json();
}

Json RecordingInfoObject(const RecordingInfo& info) {
  Json types = Json::array();
  for (const RecordingTypeInfo& row : info.types) {
    types.push_back({{"label", row.label},
                     {"count", row.count},
                     {"channel", row.channel},
                     {"last_time", row.last_time},
                     {"last_time_text", TimeOfYearText(row.last_time)},
                     {"interval", row.interval}});
  }
  Json channels = Json::array();
  for (const RecordingChannelInfo& c : info.channels) {
    channels.push_back({{"track", c.track},
                        {"type", c.type},
                        {"source", c.source},
                        {"link", c.link},
                        {"enabled", c.enabled}});
  }
  Json formats = Json::array();
  for (const RecordingPcmFormatInfo& f : info.pcm_formats) {
    Json format = {{"group", f.group},
                   {"link", f.link},
                   {"channel", f.channel},
                   {"words_per_frame", f.words_per_frame},
                   {"common_word_length", f.common_word_length},
                   {"fsp", f.fsp},
                   {"fsp_radix", f.fsp_radix},
                   {"fsp_length", f.fsp_length},
                   {"subframes", f.subframes},
                   {"sync_method", f.sync_method},
                   {"sfid_word", f.sfid_word},
                   {"sfid_start_bit", f.sfid_start_bit},
                   {"first_frame", f.first_frame},
                   {"last_frame", f.last_frame},
                   {"frames_per_interrupt", f.frames_per_interrupt},
                   {"bit_rate", f.bit_rate},
                   {"valid", f.valid},
                   {"error_code", f.error_code},
                   {"message", f.message}};
    // Only formats with something to say carry these two.
    if (!f.refused.empty()) format["refused"] = f.refused;
    if (!f.notes.empty()) format["notes"] = f.notes;
    formats.push_back(std::move(format));
  }
  const bool have_time = info.time_packets > 0;
  const Json json = {
      {"file", info.path},
      {"size", info.size},
      {"packets", info.packets},
      {"end",
       {{"reason", RecordingEndName(info.end.reason)},
        {"offset", info.end.offset},
        {"packet_length", info.end.packet_length},
        {"text", RecordingEndText(info.end)}}},
      {"damage", RecordingDamageJson(info.damage)},
      {"index",
       {{"status", IndexStatusName(info.index.status)},
        {"packets", info.index.packets},
        {"root_offset", info.index.status == IndexStatus::Found ? Json(info.index.root_offset) : Json()},
        {"node_entries", info.index.node_entries},
        {"reason", info.index.reason},
        {"bytes_read", info.index.bytes_read},
        {"text", RecordingIndexText(info.index)}}},
      {"types", std::move(types)},
      {"time_packets", info.time_packets},
      {"irig_time", have_time ? Json(info.irig_time) : Json()},
      {"irig_time_text", have_time ? Json(TimeOfYearText(info.irig_time)) : Json()},
      {"first_time", TimeJson(info.first_time)},
      {"last_time", TimeJson(info.last_time)},
      {"tmats",
       {{"status", TmatsStatusText(info.tmats_status)},
        {"first_packet_type", info.have_first_packet ? Json(info.first_packet_type) : Json()},
        {"recorder_manufacturer", info.recorder_manufacturer},
        {"recorder_model", info.recorder_model},
        {"channels_assumed", info.channels_assumed}}},
      {"channels", std::move(channels)},
      {"pcm_formats", std::move(formats)},
  };
  return json;
}

}  // namespace

std::string RecordingInfoJson(const RecordingInfo& info) {
  return JsonText(RecordingInfoObject(info));
}

namespace {

struct WholeRecording {
  std::int64_t size = 0;
  std::int64_t packets = 0;
  std::optional<double> first_time;
  std::optional<double> last_time;
  bool index_everywhere = true;
};

WholeRecording WholeOf(const std::vector<RecordingInfo>& files) {
  WholeRecording whole;
  for (const RecordingInfo& f : files) {
    whole.size += f.size;
    whole.packets += f.packets;
    if (f.first_time && !whole.first_time) whole.first_time = f.first_time;
    if (f.last_time) whole.last_time = std::max(whole.last_time.value_or(*f.last_time), *f.last_time);
    whole.index_everywhere = whole.index_everywhere && f.index.status == IndexStatus::Found;
  }
  return whole;
}

}  // namespace

std::string RecordingSetInfoText(const std::vector<RecordingInfo>& files) {
  std::string out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += "File " + std::to_string(i + 1) + " of " + std::to_string(files.size()) + "\n";
    out += RecordingInfoText(files[i]) + "\n";
  }
  const WholeRecording whole = WholeOf(files);
  RecordingInfo span;
  span.first_time = whole.first_time;
  span.last_time = whole.last_time;
  out += "Whole recording\n";
  out += Columns({
      {"Files", std::to_string(files.size())},
      {"Size", std::to_string(whole.size) + " bytes"},
      {"Num Ch 10 Pkts", FixedText(12, 0, static_cast<double>(whole.packets))},
      {"Recorded", RecordedSpanText(span)},
      {"Index packets", whole.index_everywhere ? "in every file" : "not in every file"},
  });
  return out;
}

std::string RecordingSetInfoJson(const std::vector<RecordingInfo>& files) {
  Json list = Json::array();
  for (const RecordingInfo& f : files) list.push_back(RecordingInfoObject(f));
  const WholeRecording whole = WholeOf(files);
  const Json json = {{"files", std::move(list)},
                     {"whole",
                      {{"files", files.size()},
                       {"size", whole.size},
                       {"packets", whole.packets},
                       {"first_time", TimeJson(whole.first_time)},
                       {"last_time", TimeJson(whole.last_time)},
                       {"index_in_every_file", whole.index_everywhere}}}};
  return JsonText(json);
}

}  // namespace tessel
