// TMATS group P: finding the PCM formats, reading their attributes, deriving and
// validating their decom setups, and the log dump.
#include "tmats/tmats_p_group.h"

#include <algorithm>

#include "setup/pattern_text.h"
#include "tmats/tmats_p_layout.h"

namespace tessel {

namespace {

// The bit rates the decom takes, bits per second.
constexpr std::int64_t kMinBitRate = 10;
constexpr std::int64_t kMaxBitRate = 30'000'000;
// Minor frames per major frame the decom counts.
constexpr std::int64_t kMaxTmatsSubframes = 1024;

std::int64_t Limit(std::int64_t value, std::int64_t low, std::int64_t high) {
  return std::clamp(value, low, high);
}

// ---- Attributes: one setter per known P name ----

using PSetter = void (*)(pgroupstruct&, std::string_view);
struct PAttribute {
  std::string_view code;
  PSetter set;                                   // how the value is taken, or
  std::int32_t pgroupstruct::*number = nullptr;  // the field a whole number goes to
};

// A whole decimal number replaces the field; anything else leaves it unchanged and is
// remembered for the notes. Either way the attribute's earlier state is forgotten.
bool Number(pgroupstruct& g, std::int32_t& field, std::string_view code, std::string_view value) {
  auto unread = std::find_if(g.NumbersUnread.begin(), g.NumbersUnread.end(),
                             [code](const auto& entry) { return entry.first == code; });
  if (unread != g.NumbersUnread.end()) g.NumbersUnread.erase(unread);
  if (!TmatsWholeNumber(value, field)) {
    g.NumbersUnread.emplace_back(code, value);
    return false;
  }
  if (!g.Given(code)) g.NumbersGiven.emplace_back(code);
  return true;
}

constexpr PAttribute kPAttributes[] = {
    {"DLN", [](pgroupstruct& g, std::string_view v) { g.DataLinkName = v; }},
    {"D1", [](pgroupstruct& g, std::string_view v) { g.PcmCode = PcmCodeIndex(v); }},
    {"D2", nullptr, &pgroupstruct::DataRate},
    {"D3", [](pgroupstruct& g, std::string_view v) { g.IsEncrypted = v == "E"; }},
    {"D4", [](pgroupstruct& g, std::string_view v) { g.PolarityNormal = v == "N"; }},
    {"D5", [](pgroupstruct& g, std::string_view v) { g.PolarityCorrection = v == "Y"; }},
    {"D7", [](pgroupstruct& g, std::string_view v) { g.DataRandomized = v == "Y"; }},
    {"D8", [](pgroupstruct& g, std::string_view v) { g.RandomizedLength = v == "STD" ? 15 : 11; }},
    {"TF", [](pgroupstruct& g, std::string_view v) { g.TypeFormat = TypeFormatIndex(v); }},
    {"F1",
     [](pgroupstruct& g, std::string_view v) {
       Number(g, g.Cwl, "F1", v);
       g.SfidNumBits = g.Cwl;
     }},
    {"F2", [](pgroupstruct& g, std::string_view v) { g.MsbFirst = v == "M"; }},
    {"MF", nullptr, &pgroupstruct::NumSubframes},
    {"MF1", nullptr, &pgroupstruct::Wpf},
    {"MF2", nullptr, &pgroupstruct::BitsInMinorFrame},
    {"MF4", nullptr, &pgroupstruct::FspLength},
    {"MF5",
     [](pgroupstruct& g, std::string_view v) {
       g.BinaryFsp = v;
       g.BinaryFspGiven = true;
     }},
    {"SYNC2", nullptr, &pgroupstruct::SyncWindow},
    {"SYNC4", nullptr, &pgroupstruct::SyncTolerance},
    {"MFW1", nullptr, &pgroupstruct::SfidWdNum},
    {"MFW2",
     [](pgroupstruct& g, std::string_view v) {
       if (!TmatsWholeNumber(v, g.SfidNumBits)) g.SfidNumBits = g.Cwl;
     }},
    {"ISF", nullptr, &pgroupstruct::NumMinorFrameCounters},
    {"ISF1", [](pgroupstruct& g, std::string_view v) { g.SfidWordName = v; }},
    {"ISF2", [](pgroupstruct& g, std::string_view v) { g.UseSfidSyncMethod = v == "ID"; }},
    {"IDC1", nullptr, &pgroupstruct::SfidWdNumID},
    {"IDC2", nullptr, &pgroupstruct::SfidWordLength},
    {"IDC3", nullptr, &pgroupstruct::SfidCounterMsb},
    {"IDC4", nullptr, &pgroupstruct::SfidCounterNumBits},
    {"IDC6", nullptr, &pgroupstruct::SfidCountsFrom},
    {"IDC8", nullptr, &pgroupstruct::SfidLastCount},
    {"IDC10", [](pgroupstruct& g, std::string_view v) { g.SfidCountsUp = v == "INC"; }},
};
static_assert(std::size(kPAttributes) == kPGroupCodes.size());

// ---- Derivation helpers ----

// A pattern the decom setup can take: binary digits and "X" only, at least one.
bool UsablePattern(const std::string& pattern) {
  if (pattern.empty()) return false;
  return std::all_of(pattern.begin(), pattern.end(),
                     [](char c) { return c == '0' || c == '1' || c == 'X'; });
}

// Sets the pattern fields from MF4/MF5, or leaves the default pattern (FE6B2840, HEX,
// 32 bits) when no MF5 line gave a binary pattern.
Notes DerivePattern(pgroupstruct& group, decomsetupstruct& setup) {
  std::string pattern = NormalisePatternText(group.BinaryFsp, kRadixBinary);
  if (!group.BinaryFspGiven || !UsablePattern(pattern)) {
    return {Note::Warning("NO FSP FOUND, leaving at default", group.MGroupIndex)};
  }
  Notes notes;
  // The pattern field holds at most 64 digits, so a shorter pattern is padded up to
  // the length only as far as that.
  const auto wanted = static_cast<std::size_t>(Limit(group.FspLength, 0, 64));
  if (static_cast<std::int64_t>(pattern.size()) < group.FspLength) {
    notes.push_back(Note::Warning("fsp length does not match fsp from tmats " + group.BinaryFsp,
                                  group.FspLength));
    notes.push_back(Note::Info(" setting fsp to fsp length", group.FspLength));
    if (pattern.size() < wanted) pattern.insert(0, wanted - pattern.size(), '0');
  }
  setup.FrmSyncPatRadix = kRadixBinary;
  setup.FrmSyncPatLen = static_cast<std::int16_t>(Limit(group.FspLength, 3, 64));
  pattern.resize(std::min(pattern.size(), static_cast<std::size_t>(setup.FrmSyncPatLen)));
  SetRecordText(setup.FrmSyncPat, pattern);
  return notes;
}

// Hardware buffer sizes: one minor frame, and the frames of one interrupt.
void SetBufferSizes(decomsetupstruct& setup) {
  setup.FrameBufferBytes = 2 * setup.WordsPerFrame + 10;
  std::int64_t interrupt_bytes =
      std::int64_t{setup.WordsPerFrame + 5} * setup.FramesPerInterrupt * 2;
  if (interrupt_bytes % 4 != 0) interrupt_bytes += 2;
  setup.InterruptBufferBytes = static_cast<std::int32_t>(interrupt_bytes);
}

}  // namespace

void SetPAttribute(pgroupstruct& group, std::string_view code, std::string_view value) {
  for (const PAttribute& attribute : kPAttributes) {
    if (attribute.code != code) continue;
    if (attribute.number != nullptr) {
      Number(group, group.*attribute.number, attribute.code, value);
    } else {
      attribute.set(group, value);
    }
    return;
  }
}

Notes DerivePDecomSetup(pgroupstruct& group) {
  decomsetupstruct& setup = *group.DecomSetup;
  SetDecomDefaults(setup);
  group.LayoutRefusal.clear();
  group.LayoutNotes.clear();
  std::string& refusal = group.LayoutRefusal;
  std::vector<std::string>& notes = group.LayoutNotes;

  // The PCM code stays with the group; the decom setup keeps NRZL.
  if (group.PcmCode >= 1 && group.PcmCode <= 5) {
    group.InputCode = group.PcmCode;
  } else if (group.PcmCode == 6 && group.DataRandomized) {
    group.InputCode = group.RandomizedLength == 15 ? 15 : 14;
  } else {
    group.InputCode = 0;
  }

  // Numbers that are no numbers: a missing word length, word count or subframe count
  // leaves no layout; the others keep an earlier line's value or their default.
  for (const auto& [code, text] : group.NumbersUnread) {
    // MF\N and ISF\N as TMATS writes them.
    const std::string name = code == "MF" || code == "ISF" ? code + "\\N" : code;
    const std::string what = name + " '" + text + "' is not a whole number";
    if (group.Given(code)) {
      notes.push_back(what + "; the value of an earlier " + name + " line is kept");
    } else if (code == "F1" || code == "MF1" || code == "MF") {
      if (refusal.empty()) refusal = what;
    } else {
      notes.push_back(what + "; it is not used");
    }
  }

  setup.CommonWordLength = static_cast<std::uint8_t>(Limit(group.Cwl, 3, 16));
  setup.BitRate = static_cast<std::int32_t>(Limit(group.DataRate, kMinBitRate, kMaxBitRate));
  if (setup.BitRate != group.DataRate) {
    notes.push_back((group.Given("D2") ? "D2 " + std::to_string(group.DataRate) + " bits per second"
                                       : std::string("no D2 (bit rate)")) +
                    ": the bit rate is taken as " + std::to_string(setup.BitRate) +
                    " bits per second (" + std::to_string(kMinBitRate) + " to " +
                    std::to_string(kMaxBitRate) + ")");
  }
  setup.iChkFrm = 1;
  setup.iVfyFrm = 1;
  setup.FrameSyncTolerance = static_cast<std::int16_t>(Limit(group.SyncTolerance, -32768, 32767));
  setup.eBitWindow = group.SyncWindow >= 1 && group.SyncWindow <= 3 ? group.SyncWindow : 0;
  setup.eInputSource = kInputSourceTtl;
  setup.NumSubframes = group.NumSubframes;
  setup.eWordAlignment = kWordAlignmentRight;
  setup.PatternLeads = 1;
  if (!group.PolarityNormal) {
    setup.eClockPolarity = kPolarityInvert;
    setup.eDataPolarity = kPolarityInvert;
  }
  setup.BitOrder = group.MsbFirst ? 0 : 1;
  setup.SubframeDirection = group.SfidCountsUp ? kSubframeUp : kSubframeDown;
  // ISF\N:0 says the format has no subframe counter.
  const bool no_counter = group.Given("ISF") && group.NumMinorFrameCounters == 0;
  setup.eSyncMethod = group.UseSfidSyncMethod && !no_counter ? kSyncMethodSfid : kSyncMethodNone;

  Notes pattern_notes = DerivePattern(group, setup);

  // The minor frame.
  if (refusal.empty() && group.BinaryFspGiven && (group.FspLength < 3 || group.FspLength > 64)) {
    refusal =
        "MF4 " + std::to_string(group.FspLength) + ": Sync Pattern Length MUST be between 3 and 64";
  }
  if (refusal.empty() && !group.Given("F1")) refusal = "no F1 (word length) is given";
  if (refusal.empty() && !group.Given("MF1")) refusal = "no MF1 (words per minor frame) is given";
  if (refusal.empty() && group.NumSubframes < 1) {
    refusal = "MF\\N " + std::to_string(group.NumSubframes) +
              ": a major frame holds at least one minor frame";
  }
  if (refusal.empty() && group.NumSubframes > kMaxTmatsSubframes) {
    refusal = "MF\\N " + std::to_string(group.NumSubframes) + ": Too Many Subframes, Max is " +
              std::to_string(kMaxTmatsSubframes);
  }
  const PcmFrameLayout layout = MakePcmFrameLayout(group.Cwl, group.Wpf, setup.FrmSyncPatLen);
  // A refused format keeps the old guess: the pattern in as many F1-bit words as MF4
  // needs (at most 64).
  std::int64_t guessed_pattern_words = 64;
  for (std::int64_t k = 1; k <= 64; ++k) {
    if (k * group.Cwl >= group.FspLength) {
      guessed_pattern_words = k;
      break;
    }
  }
  if (refusal.empty() && !layout.ok) refusal = layout.refusal;

  // The subframe counter's word: MFW1, or else the first counter's IDC1. Numbered from
  // 1 after the pattern, it must lie in the minor frame when there are subframes.
  const bool idc = !group.Given("MFW1") && group.Given("IDC1");
  const std::int64_t sfid_word = idc ? group.SfidWdNumID : group.SfidWdNum;
  const bool counted = setup.eSyncMethod != kSyncMethodNone && group.NumSubframes > 1;
  if (refusal.empty() && counted && (sfid_word < 1 || sfid_word >= group.Wpf)) {
    refusal = std::string(idc ? "IDC1 " : "MFW1 ") + std::to_string(sfid_word) +
              " names no word of the minor frame for the subframe counter: words 1 to " +
              std::to_string(group.Wpf - 1) + " follow the sync pattern";
  }

  if (refusal.empty()) {
    setup.CommonWordLength = static_cast<std::uint8_t>(layout.common_word_length);
    setup.WordsPerFrame = static_cast<std::int16_t>(layout.word_bits.size());
    if (!layout.split_text.empty()) {
      notes.push_back("F1 " + std::to_string(group.Cwl) + ": " + layout.split_text);
    }
    if (group.Given("MF2") && group.BitsInMinorFrame != layout.frame_bits) {
      notes.push_back("MF2 says " + std::to_string(group.BitsInMinorFrame) +
                      " bits per minor frame, the words give " + std::to_string(layout.frame_bits) +
                      " (MF1 " + std::to_string(group.Wpf) + " words of F1 " +
                      std::to_string(group.Cwl) + " bits with a " +
                      std::to_string(setup.FrmSyncPatLen) +
                      "-bit sync pattern); the minor frame is read as the words give it");
    }
  } else {
    // No conversion takes this setup; it stays the clamped guess it always was, so that
    // the dumps and the setup pages still show the group.
    const std::int64_t extra_words = guessed_pattern_words >= 2 ? guessed_pattern_words - 1 : 0;
    setup.WordsPerFrame =
        static_cast<std::int16_t>(Limit(group.Wpf + extra_words, 3, kDecomMaxWords));
  }

  if (setup.eSyncMethod == kSyncMethodNone) {
    setup.SubFrameIdWord = 1;
    setup.SubFrameIdStartBitLsb = 0;
    setup.FirstFrame = 0;
    setup.LastFrame = 0;
  } else {
    int start_bit = group.SfidCounterMsb;
    if (refusal.empty() && counted) {
      setup.SubFrameIdWord = static_cast<std::int16_t>(
          layout.DecomWord(static_cast<int>(sfid_word), group.SfidCounterMsb, start_bit));
    } else {
      const std::int64_t pattern_words =
          refusal.empty() ? layout.pattern_words : guessed_pattern_words;
      setup.SubFrameIdWord =
          static_cast<std::int16_t>(Limit(sfid_word + pattern_words, 0, setup.WordsPerFrame - 1));
    }
    const std::int64_t subframes = group.NumSubframes;
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (setup.SubframeDirection == kSubframeUp) {
      first = Limit(group.SfidCountsFrom, 0, 1);
      last = first == 0 ? subframes - 1 : subframes;
    } else if (subframes - 1 == group.SfidCountsFrom) {
      first = subframes - 1;
      last = 0;
    } else {
      first = subframes;
      last = 1;
    }
    setup.FirstFrame = static_cast<std::int16_t>(Limit(first, -32768, 32767));
    setup.LastFrame = static_cast<std::int16_t>(Limit(last, -32768, 32767));
    setup.SubFrameIdStartBitLsb = static_cast<std::int16_t>(Limit(start_bit, 0, 15));
  }

  setup.FramesPerInterrupt = static_cast<std::int16_t>(group.NumSubframes);
  setup.WdArrayLength = setup.WordsPerFrame;
  for (int i = 0; i < setup.WordsPerFrame; ++i) {
    decomwordstruct& word = setup.WdArray[i];
    word = decomwordstruct{};
    word.iWdNum = i;
    word.iWdLen = refusal.empty() ? layout.word_bits[static_cast<std::size_t>(i)]
                                  : static_cast<std::int32_t>(Limit(setup.CommonWordLength, 3, 16));
    word.bLSBF = setup.BitOrder == 1 ? 1 : 0;
  }
  SetBufferSizes(setup);
  return pattern_notes;
}

Notes ParsePGroup(const TmatsLineList& lines, const RGroupTable& r_table,
                  const MGroupTable& m_table, PGroupTable& table) {
  table.groups.clear();
  Notes notes;

  // Finding the formats: DLN lines whose name an M group (or an R channel) carries.
  struct Found {
    std::int32_t group_num;
    std::string link_name;
    std::int32_t m_index;
    std::int32_t track;
  };
  std::vector<Found> found;
  for (const tmatslinestruct& line : lines) {
    std::string_view code;
    if (line.Group != "P" || !FindKnownCode(TmatsGroup::P, line, code)) continue;
    if (line.GroupNum > kMaxPcmFormats) break;
    if (code != "DLN") continue;
    int index = 0;
    std::int32_t track = 0;
    if (FindMGroupByLinkName(m_table, line.Result, index)) {
      found.push_back({line.GroupNum, line.Result, index,
                       m_table.groups[static_cast<std::size_t>(index)].TrackChannelId});
    } else if (FindPcmChannelByLinkName(r_table, line.Result, index, track)) {
      found.push_back({line.GroupNum, line.Result, -1, track});
    } else {
      continue;
    }
    if (found.size() == kMaxPcmFormats) break;
  }

  for (const Found& format : found) {
    pgroupstruct group;
    group.MultiplexNum = format.group_num;
    group.MGroupDataLinkNameId = format.link_name;
    group.MGroupIndex = format.m_index;
    group.TrackChannelId = format.track;
    for (const tmatslinestruct& line : lines) {
      std::string_view code;
      if (line.Group != "P" || line.GroupNum != group.MultiplexNum) continue;
      if (FindKnownCode(TmatsGroup::P, line, code)) SetPAttribute(group, code, line.Result);
    }
    Append(notes, DerivePDecomSetup(group));

    const int position = static_cast<int>(table.groups.size()) + 1;
    const std::string name = "PCM FORMAT " + PGroupName(group) + ": ";
    for (const std::string& note : group.LayoutNotes) {
      notes.push_back(Note::Info(name + note, position));
    }
    if (!group.LayoutRefusal.empty()) {
      notes.push_back(Note::Error(name + "REFUSED: " + group.LayoutRefusal +
                                      ". No stream takes its setup from this format.",
                                  position));
    } else if (DecomCheck check = ValidateDecomSetup(0, *group.DecomSetup); !check.ok) {
      Append(notes, std::move(check.notes));
      notes.push_back(Note::Error("DECOM SETUP ERROR FOR PCM STREAM " + std::to_string(position) +
                                      " " + check.message +
                                      "  You'll need to fix the incorrect stuff manually!!!!!!",
                                  position));
    }
    // Validation may have lowered FramesPerInterrupt: keep the buffer sizes in step.
    SetBufferSizes(*group.DecomSetup);
    table.groups.push_back(std::move(group));
  }
  return notes;
}

bool pgroupstruct::Given(std::string_view code) const {
  return std::find(NumbersGiven.begin(), NumbersGiven.end(), code) != NumbersGiven.end();
}

std::string PGroupName(const pgroupstruct& group) {
  const std::string& link =
      group.DataLinkName.empty() ? group.MGroupDataLinkNameId : group.DataLinkName;
  return "P-" + std::to_string(group.MultiplexNum) + " (" + link + ")";
}

std::string PGroupDumpText(const pgroupstruct& g) {
  auto number = [](std::int64_t value) { return std::to_string(value); };
  auto yes_no = [](bool value) { return std::string(value ? "YES" : "NO"); };
  const std::string input_code =
      g.InputCode == 14 || g.InputCode == 15
          ? std::string(kDecomPcmCodeNames[static_cast<std::size_t>(g.InputCode)])
          : std::string(PcmCodeName(g.InputCode));
  const std::pair<std::string_view, std::string> lines[] = {
      {"MGroupDataLinkNameId = ", g.MGroupDataLinkNameId},
      {"MGroupIndex = ", number(g.MGroupIndex)},
      {"TrackChannelId(channel) = ", number(g.TrackChannelId)},
      {"MultiplexNum = ", number(g.MultiplexNum)},
      {"InputCode = ", input_code},
      {"DLN - DataLinkName = ", g.DataLinkName},
      {"D1  - PcmCode ", std::string(PcmCodeName(g.PcmCode))},
      {"D2  - DataRate = ", number(g.DataRate)},
      {"D3  - IsEncrypted = ", yes_no(g.IsEncrypted)},
      {"D4  - PolarityNormal = ", yes_no(g.PolarityNormal)},
      {"D5  - PolarityCorrection = ", yes_no(g.PolarityCorrection)},
      {"D7  - DataRandomized = ", yes_no(g.DataRandomized)},
      {"D8  - RandomizedLength = ", number(g.RandomizedLength)},
      {"TF  - Type Format = ", std::string(TypeFormatName(g.TypeFormat))},
      {"F1  - Cwl = ", number(g.Cwl)},
      {"F2  - MsbFirst = ", yes_no(g.MsbFirst)},
      {"MF  - NumSubframes = ", number(g.NumSubframes)},
      {"MF1 - Wpf = ", number(g.Wpf)},
      {"MF2 - BitsInMinorFrame = ", number(g.BitsInMinorFrame)},
      {"MF4 - FspLength = ", number(g.FspLength)},
      {"MF5 - BinaryFsp = ", g.BinaryFsp},
      {"SYNC2 - SyncWindow = ", number(g.SyncWindow)},
      {"SYNC4 - SyncTolerance = ", number(g.SyncTolerance)},
      {"MFW1 - SfidWdNum = ", number(g.SfidWdNum)},
      {"MFW2 - SfidNumBits = ", number(g.SfidNumBits)},
      {"ISF  - NumMinorFrameCounters = ", number(g.NumMinorFrameCounters)},
      {"ISF1 - SfidWordName = ", g.SfidWordName},
      {"ISF2 - UseSfidSyncMethod = ", yes_no(g.UseSfidSyncMethod)},
      {"IDC1 - SfidWdNumID = ", number(g.SfidWdNumID)},
      {"IDC2 - SfidWordLength = ", number(g.SfidWordLength)},
      {"IDC3 - SfidCounterMsb = ", number(g.SfidCounterMsb)},
      {"IDC4 - SfidCounterNumBits = ", number(g.SfidCounterNumBits)},
      {"IDC6 - SfidCountsFrom = ", number(g.SfidCountsFrom)},
      {"IDC8 - SfidLastCount = ", number(g.SfidLastCount)},
      {"IDC10 - SfidCountsUp = ", yes_no(g.SfidCountsUp)},
  };
  std::string text = "\r\n";
  for (const auto& [label, value] : lines) {
    text += label;
    text += value;
    text += "\r\n";
  }
  return text;
}

Notes DumpPGroup(const PGroupTable& table) {
  Notes notes = {Note::Info("", 0),
                 Note::Info("TMATS PCM INFO -------------------------------------------\r\n", 0)};
  for (const pgroupstruct& group : table.groups) {
    notes.push_back(Note::Info(PGroupDumpText(group), 0));
    Append(notes, DumpDecomSetup(*group.DecomSetup));
  }
  return notes;
}

TmatsGroupHooks PGroupHooks(PGroupTable& table) {
  TmatsGroupHooks hooks;
  hooks.parse_p = [&table](const TmatsLineList& lines, const TmatsTables& tables) {
    return ParsePGroup(lines, tables.r, tables.m, table);
  };
  hooks.dump_p = [&table](const TmatsTables&) { return DumpPGroup(table); };
  return hooks;
}

}  // namespace tessel
