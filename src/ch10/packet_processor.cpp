/*
 * Turns one stream's packets into a queue of 16-bit values and hands them out in fixed-size
 * chunks, each stamped with a time of year. Process trims the payload to the header's data length
 * and dispatches on the stream kind: time packets decode IRIG BCD time and store in the IRIG state
 * the offset between that time and the packet's relative time counter, while PCM and video packets
 * append values to queue_, after which StampPacket dates current_time_ back by the values still
 * waiting. PopChunk or TakeChunk then take chunk_length_ values from head_ and advance
 * current_time_ by their duration. Serial frames with words other than 16 bits pass through a bit
 * accumulator (pending_, pending_bits_) that carries bits across frames and packets. Init has to
 * run first to set chunk length and value time and to clear the queue.
 */
#include "ch10/packet_processor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "ch10/byte_reader.h"
#include "support/clock.h"
#include "support/format.h"

namespace tessel {

namespace {

constexpr std::uint32_t kTimeCsdwMonthYear = std::uint32_t{1} << 9;
// The queue is compacted once this many values at its front have been taken.
constexpr std::size_t kCompactThreshold = 1 << 16;

// BCD digit `index` (0 = bits 3-0) of a word, as a full 4-bit field.
int Digit(std::uint32_t word, int index) {
  // Yields 0 to 15; values 10 to 15 are not BCD, and callers either clamp them or report them.
  return static_cast<int>((word >> (4 * index)) & 0xFU);
}

// The value limited to low..high.
int Limit(int value, int low, int high) {
  return std::clamp(value, low, high);
}

// Payload word k (two bytes from 2k, little-endian); bytes beyond the payload are zero.
std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t k) {
  std::uint16_t value = 0;
  // Two available bytes give a little-endian word; when only one byte remains at 2k it becomes the
  // low byte, so {0x34, 0x12, 0x56} gives 0x1234 for k 0 and 0x56 for k 1.
  if (ByteReader(bytes).U16(2 * k, value)) return value;
  return 2 * k < bytes.size() ? bytes[2 * k] : std::uint16_t{0};
}

std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // b starts zeroed, so any byte CopyClamped does not fill from the span reads as zero in the
  // result.
  std::array<std::uint8_t, 4> b{};
  ByteReader(bytes).CopyClamped(offset, b);
  std::uint32_t value = 0;
  ByteReader(b).U32(0, value);
  return value;
}

// The payload bytes the header's data length covers, within what the caller holds.
std::span<const std::uint8_t> DataPayload(const ch10pktheaderstruct& header,
                                          std::span<const std::uint8_t> payload) {
  const std::uint32_t data = header.DataLength;
  // The data length counts the CSDW, so its four bytes are taken off; a data length of 4 or less
  // leaves no payload, and a data length of 100 with only 80 bytes held gives 80 bytes.
  const std::size_t claimed = data > kCh10CsdwSize ? data - kCh10CsdwSize : 0;
  return payload.first(std::min(claimed, payload.size()));
}

std::size_t CeilDiv(std::size_t a, std::size_t b) {
  // b must not be zero; CeilDiv(10, 4) is 3.
  return (a + b - 1) / b;
}

const std::string kSeparator(52, '.');

}  // namespace

double IrigTimeState::InRecordedYear(double time) const {
  // Day 1 begins here; a time less than half a microsecond before it is written as day
  // 1, 00:00:00.000000, so it counts as day 1.
  constexpr double kDayOne = 86'400.0 - 0.5e-6;
  // A new year moves the offset back by 365 or 366 days; a time source that re-locks or
  // a counter that drifts moves it by far less.
  constexpr double kNewYearStep = 364 * 86'400.0;
  // Positive when the offset fell since the previous time packet. The negated comparison also
  // returns time unchanged when year is NaN.
  const double year = PreviousOffset - IrigTimeOffset;
  if (!(year >= kNewYearStep)) return time;
  // With year 31 536 000 (365 days): time 3 600 lies before day 1 and becomes 31 539 600; time 31
  // 700 000 becomes 164 000; time 31 600 000 would land before day 1 if moved back, so it stays.
  if (time < kDayOne) return time + year;
  if (time - year >= kDayOne) return time - year;
  return time;
}

double IrigTimeFields::TimeOfYear() const {
  // Day 1 starts at 86 400 s: day 2, 01:00:00.500 gives 172 800 + 3 600 + 0.5 = 176 400.5.
  return Day * 86'400.0 + Hours * 3'600.0 + Minutes * 60.0 + Seconds + Milliseconds * 0.001;
}

IrigTimeFields DecodeIrigTime(std::uint32_t csdw, std::span<const std::uint8_t> payload) {
  const std::uint32_t w1 = U32At(payload, 0);
  const std::uint32_t w2 = U32At(payload, 4);
  IrigTimeFields t;
  // Digit 0 holds tens and digit 1 hundreds of milliseconds, so the time resolves to 10 ms; w1
  // 0x12345678 gives 12:34:56.780. Each field is clamped, so non-BCD digits cannot push it out of
  // range.
  t.Milliseconds = Limit(Digit(w1, 1) * 100 + Digit(w1, 0) * 10, 0, 999);
  t.Seconds = Limit(Digit(w1, 3) * 10 + Digit(w1, 2), 0, 59);
  t.Minutes = Limit(Digit(w1, 5) * 10 + Digit(w1, 4), 0, 59);
  t.Hours = Limit(Digit(w1, 7) * 10 + Digit(w1, 6), 0, 23);
  int day = 0;
  // Month-and-year format: day of month in digits 0 and 1, month in 2 and 3, year in 4 to 7,
  // turned into a day of year by DayOfYear. Only this format sets Year.
  if ((csdw & kTimeCsdwMonthYear) != 0) {
    const int day_of_month = Digit(w2, 1) * 10 + Digit(w2, 0);
    const int month = Digit(w2, 3) * 10 + Digit(w2, 2);
    const int year = Digit(w2, 7) * 1000 + Digit(w2, 6) * 100 + Digit(w2, 5) * 10 + Digit(w2, 4);
    day = DayOfYear(year, month, day_of_month);
    t.Year = year;
  } else {
    // The day-of-year format reads three digits, 0 to 2; the rest of w2 is ignored.
    day = Digit(w2, 2) * 100 + Digit(w2, 1) * 10 + Digit(w2, 0);
  }
  t.Day = Limit(day, 0, kMaxIrigDay);
  return t;
}

// Returns an empty string for a well-formed time, otherwise the first problem found, checked in
// the order length, BCD digits, hours, minutes, seconds, then day or date. Millisecond digits are
// checked only as BCD, since two digits cannot exceed 990.
std::string IrigTimeProblem(std::uint32_t csdw, std::span<const std::uint8_t> payload) {
  const bool month_year = (csdw & kTimeCsdwMonthYear) != 0;
  // The day of year sits in the low half of the second word, which some recorders
  // leave out; the month-and-year format needs all of it.
  const std::size_t needed = month_year ? 8 : 6;
  if (payload.size() < needed) return "time payload of " + std::to_string(payload.size()) + " bytes";
  const std::uint32_t w1 = U32At(payload, 0);
  // With a 6-byte payload U32At reads zeros for the missing two bytes, which only the
  // month-and-year digits would use.
  const std::uint32_t w2 = U32At(payload, 4);
  // The digits each format uses: all of the first word, and the day (three digits) or
  // the day of month, month and year (eight digits) of the second.
  const int second_digits = month_year ? 8 : 3;
  for (int i = 0; i < 8; ++i) {
    if (Digit(w1, i) > 9 || (i < second_digits && Digit(w2, i) > 9))
      return "invalid BCD digit";
  }
  if (Digit(w1, 7) * 10 + Digit(w1, 6) > 23) return "hours beyond 23";
  if (Digit(w1, 5) * 10 + Digit(w1, 4) > 59) return "minutes beyond 59";
  if (Digit(w1, 3) * 10 + Digit(w1, 2) > 59) return "seconds beyond 59";
  if (!month_year) {
    const int day = Digit(w2, 2) * 100 + Digit(w2, 1) * 10 + Digit(w2, 0);
    if (day < 1 || day > kMaxIrigDay) return "day of year " + std::to_string(day);
    return {};
  }
  const int day_of_month = Digit(w2, 1) * 10 + Digit(w2, 0);
  const int month = Digit(w2, 3) * 10 + Digit(w2, 2);
  const int year = Digit(w2, 7) * 1000 + Digit(w2, 6) * 100 + Digit(w2, 5) * 10 + Digit(w2, 4);
  if (month < 1 || month > 12) return "month " + std::to_string(month);
  // The recorder's leap rule: every fourth year (as DayOfYear counts).
  constexpr std::array<int, 12> kMonthDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February has 28 days when year % 4 is nonzero: 2023 gives 28, 2024 gives 29.
  const int length = month == 2 && year % 4 != 0 ? 28 : kMonthDays[static_cast<std::size_t>(month - 1)];
  if (day_of_month < 1 || day_of_month > length)
    return "day " + std::to_string(day_of_month) + " of month " + std::to_string(month);
  return {};
}

// The IRIG state is written by ParseTimePacket and read by Init and StampPacket; debug only
// decides whether packet notes are written.
ch10pktprocessorclass::ch10pktprocessorclass(int stream_index, int kind, IrigTimeState& irig,
                                             const DebugSwitches& debug)
    : stream_index_(stream_index), kind_(kind), irig_(irig), debug_(debug) {}

double ch10pktprocessorclass::ValueTimeFor(int kind, double bit_rate) {
  // Non-positive and NaN rates fall back to kDefaultValueTime. Video values are bytes (8 bits),
  // all others 16-bit words: PCM at 1 Mbit/s gives 16 µs per value.
  if (!(bit_rate > 0.0)) return kDefaultValueTime;
  return (kind == kKindVideo ? 8.0 : 16.0) / bit_rate;
}

void ch10pktprocessorclass::Init(int chunk_length, double value_time, double minor_frame_time,
                                 int packet_frame_words) {
  // Clears the queue and the bit accumulator but leaves the serial frame, which only
  // SetSerialFrame sets. A negative chunk length becomes 0, so TakeChunk returns nothing; a frame
  // word count of 0 or less falls back to the chunk length.
  queue_.clear();
  head_ = 0;
  leftover_ = 0;
  chunk_length_ = std::max(chunk_length, 0);
  value_time_ = value_time > 0.0 ? value_time : kDefaultValueTime;
  minor_frame_time_ = minor_frame_time;
  packet_frame_words_ = packet_frame_words > 0 ? packet_frame_words : chunk_length_;
  pending_ = 0;
  pending_bits_ = 0;
  packet_time_ = 0.0;
  // Times start from the IRIG offset known so far, so chunk times are times of year rather than
  // counter seconds.
  current_time_ = irig_.IrigTimeOffset;
  chunk_time_ = current_time_;
}

void ch10pktprocessorclass::SetSerialFrame(std::vector<int> word_bits) {
  serial_word_bits_ = std::move(word_bits);
  serial_frame_bits_ = 0;
  serial_slots_ = 0;
  serial_words16_ = true;
  // Widths {12, 20, 16} give 48 frame bits, 1 + 2 + 1 = 4 slots and serial_words16_ false; an
  // empty list keeps it true with zero bits.
  for (const int bits : serial_word_bits_) {
    serial_frame_bits_ += bits;
    serial_slots_ += (bits + 15) / 16;
    if (bits != 16) serial_words16_ = false;
  }
}

void ch10pktprocessorclass::Process(ch10pktstruct& packet, std::span<const std::uint8_t> payload) {
  // Payload bytes beyond the header's data length are dropped before any parser sees them.
  const std::span<const std::uint8_t> data = DataPayload(packet.Header, payload);
  switch (kind_) {
    case kKindPcm:
      ParsePcmPacket(packet, data);
      break;
    case kKindTime:
      ParseTimePacket(packet, data);
      break;
    case kKindVideo:
      ParseVideoPacket(packet, data);
      break;
    default:
      notes_.Add(Note::Info("This Type Packet NOT Supported Yet", kind_));
      break;
  }
}

bool ch10pktprocessorclass::PopChunk(std::span<std::uint16_t> words) {
  // A caller buffer smaller than a chunk takes nothing and records the queued count in leftover_.
  if (words.size() < static_cast<std::size_t>(std::max(chunk_length_, 0))) {
    leftover_ = Queued();
    return false;
  }
  const std::span<const std::uint16_t> chunk = TakeChunk();
  if (chunk.empty()) return false;
  // chunk points into queue_, so it has to be copied before the queue is reset below.
  std::memcpy(words.data(), chunk.data(), chunk.size_bytes());
  // Once every value is taken the storage is reset, so queue_ does not keep growing.
  if (head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
  }
  return true;
}

std::span<const std::uint16_t> ch10pktprocessorclass::TakeChunk() {
  const std::size_t chunk = static_cast<std::size_t>(std::max(chunk_length_, 0));
  // A zero chunk length, or fewer queued values than a chunk, takes nothing; leftover_ records how
  // many wait.
  if (chunk == 0 || Queued() < chunk) {
    leftover_ = Queued();
    return {};
  }
  // chunk_time_ is the time of the chunk's first value; 100 values at 16 µs move current_time_ on
  // by 1.6 ms.
  chunk_time_ = current_time_;
  current_time_ += chunk_length_ * value_time_;
  leftover_ = 0;
  // The span points into queue_ and stays valid only until the next push or compaction changes it.
  const std::span<const std::uint16_t> words(queue_.data() + head_, chunk);
  head_ += chunk;
  return words;
}

void ch10pktprocessorclass::ParseTimePacket(ch10pktstruct& packet,
                                            std::span<const std::uint8_t> payload) {
  WalkPlain(packet, payload);
  const IrigTimeFields fields = DecodeIrigTime(packet.Csdw, payload);
  packet_time_ = RtcSeconds(packet.Header);
  irig_.IrigTime = fields.TimeOfYear();
  const double offset = irig_.IrigTime - packet_time_;
  // The first time packet sets PreviousOffset to its own offset, so InRecordedYear sees no drop
  // until a second time packet arrives.
  irig_.PreviousOffset = irig_.HasTime ? irig_.IrigTimeOffset : offset;
  irig_.IrigTimeOffset = offset;
  irig_.HasTime = true;
  // Year changes only when the month-and-year format supplied one.
  if (fields.Year > 0) irig_.Year = fields.Year;

  // Everything below only writes notes.
  if (!debug_.DebugMinimalPacketInfo) return;
  const int words32 = static_cast<int>(CeilDiv(payload.size(), 4));
  const int words16 = static_cast<int>(CeilDiv(payload.size(), 2));
  notes_.Add(Note::Info("new IRIG packet..(numdatawordsinpacket to left) minorframedt is " +
                            FixedText(15, 6, minor_frame_time_),
                        words32));
  notes_.Add(Note::Info("new IRIG packet..(numshortdatawordsinpacket to left) sequence number is " +
                            FixedText(10, 0, packet.Header.SequenceNumber),
                        words16));
  notes_.Add(Note::Info("new IRIG packet..pkt time stamp is " + FixedText(15, 6, packet_time_) +
                            "   " + TimeOfYearText(packet_time_),
                        words32));
  notes_.Add(Note::Info("new IRIG packet..IrigTime is " + FixedText(15, 6, irig_.IrigTime) + "   " +
                            TimeOfYearText(irig_.IrigTime),
                        words32));
  notes_.Add(Note::Info(
      "new IRIG packet..delta PktTime & IrigTime is " + FixedText(15, 6, irig_.IrigTimeOffset),
      words32));
  notes_.Add(Note::Info(kSeparator, stream_index_));
}

void ch10pktprocessorclass::ParsePcmPacket(ch10pktstruct& packet,
                                           std::span<const std::uint8_t> payload) {
  const PcmF1Csdw csdw = DecodePcmF1Csdw(packet.Csdw);
  // Measured before this packet's values go in, so StampPacket can date the first of them.
  const double queued_before = QueuedValues();
  // Packed or throughput data without intra-packet headers is one run of words; anything else is
  // walked as minor frames, each with its header.
  const bool plain = (csdw.PackedMode || csdw.ThroughputMode) && !csdw.IntraPacketHeaders;
  if (plain) {
    WalkPlain(packet, payload);
    Push(payload);
  } else {
    // Unpacked only when neither other mode bit is set; it decides whether serial words are read
    // from their own slots or as one run of bits.
    const bool unpacked = csdw.UnpackedMode && !csdw.PackedMode && !csdw.ThroughputMode;
    WalkHeaders(packet, payload, (packet.Csdw & kPcmCsdwAlign32) != 0, unpacked);
  }
  // Saved before StampPacket overwrites packet_time_, for the delta in the notes.
  const double previous = packet_time_;
  StampPacket(packet.Header, queued_before);
  if (debug_.DebugMinimalPacketInfo) NotePacketInfo("PCM", packet.Header, payload.size(), previous);
}

void ch10pktprocessorclass::ParseVideoPacket(ch10pktstruct& packet,
                                             std::span<const std::uint8_t> payload) {
  WalkPlain(packet, payload);
  const double queued_before = QueuedValues();
  // Each 16-bit word gives two values, its high byte first.
  const std::size_t words = CeilDiv(payload.size(), 2);
  CompactQueue();
  const std::size_t start = queue_.size();
  queue_.resize(start + 2 * words);
  for (std::size_t k = 0; k < words; ++k) {
    // A last odd byte reads as a low byte, so it yields a zero value and then the byte; word
    // 0x1234 gives 0x12 then 0x34. This path appends directly, without the bit accumulator.
    const std::uint16_t w = WordAt(payload, k);
    queue_[start + 2 * k] = static_cast<std::uint16_t>(w >> 8);
    queue_[start + 2 * k + 1] = static_cast<std::uint16_t>(w & 0xFFU);
  }
  const double previous = packet_time_;
  StampPacket(packet.Header, queued_before);
  if (debug_.DebugMinimalPacketInfo)
    NotePacketInfo("VIDEO", packet.Header, payload.size(), previous);
}

void ch10pktprocessorclass::WalkPlain(ch10pktstruct& packet,
                                      std::span<const std::uint8_t> payload) const {
  // Without keep_entries_ the record is cleared so no entries from an earlier packet remain.
  if (!keep_entries_) {
    packet.Entries.clear();
    return;
  }
  // Two words per entry: a 10-byte payload gives 3 entries, the last with Word2 zero.
  const std::size_t entries = CeilDiv(payload.size(), 4);
  packet.Entries.assign(entries, ch10pktentrystruct{});
  for (std::size_t i = 0; i < entries; ++i) {
    packet.Entries[i].Word1 = WordAt(payload, 2 * i);
    packet.Entries[i].Word2 = WordAt(payload, 2 * i + 1);
  }
}

std::size_t ch10pktprocessorclass::WalkHeaders(ch10pktstruct& packet,
                                               std::span<const std::uint8_t> payload, bool align32,
                                               bool unpacked) {
  packet.Entries.clear();
  const bool serial = !serial_word_bits_.empty();
  std::size_t frame_words = static_cast<std::size_t>(packet_frame_words_);
  if (serial) {
    // Unpacked, each serial word takes whole 16-bit slots; packed, the frame's bits run on across
    // words, rounded up to whole words, so 40 bits take 3.
    frame_words =
        static_cast<std::size_t>(unpacked ? serial_slots_ : (serial_frame_bits_ + 15) / 16);
  }
  // With no frame size no frame can be cut, so nothing is queued and no entries are made.
  if (frame_words == 0) return 0;
  const std::size_t header = align32 ? kIntraPacketHeader32 : kIntraPacketHeader16;
  const std::size_t frame_bytes = 2 * frame_words;
  const ByteReader reader(payload);
  std::size_t frames = 0;
  // Whole minor frames only: a header and all the frame's data words must be there.
  for (std::size_t c = 0; reader.Contains(c, header + frame_bytes);) {
    ch10pktentrystruct first{};
    reader.U32(c, first.TimeStampLow);
    reader.U32(c + 4, first.TimeStampHigh);
    reader.U16(c + 8, first.DataHeader);
    c += header;
    const std::span<const std::uint8_t> frame = payload.subspan(c, frame_bytes);
    // Only each frame's first entry carries the time stamp and data header; an odd last word pairs
    // with zero.
    for (std::size_t k = 0; keep_entries_ && k < frame_words; k += 2) {
      ch10pktentrystruct entry = k == 0 ? first : ch10pktentrystruct{};
      entry.Word1 = WordAt(frame, k);
      entry.Word2 = k + 1 < frame_words ? WordAt(frame, k + 1) : std::uint16_t{0};
      packet.Entries.push_back(entry);
    }
    if (serial) {
      PushFrameBits(frame, unpacked);
    } else {
      Push(frame);
    }
    ++frames;
    c += frame_bytes;
    // With 32-bit alignment the next header starts on a multiple of 4: a cursor at 18 moves to 20.
    if (align32) c = (c + 3) & ~std::size_t{3};
  }
  return frames;
}

void ch10pktprocessorclass::PushFrameBits(std::span<const std::uint8_t> frame, bool unpacked) {
  // Frames of whole 16-bit words without filler go in as they are.
  if (pending_bits_ == 0 && (unpacked ? serial_words16_ : serial_frame_bits_ % 16 == 0)) {
    // Here the frame's byte count equals its bits / 8, so the whole frame is queued.
    Push(frame.first(static_cast<std::size_t>(serial_frame_bits_ / 8)));
    return;
  }
  CompactQueue();
  // One frame yields at most its bits / 16 values plus one for carried bits, hence the
  // reservation.
  queue_.reserve(queue_.size() + static_cast<std::size_t>(serial_frame_bits_ / 16 + 1));
  if (unpacked) {
    // Each word's pieces from their slots, the low bits of each slot.
    std::size_t slot = 0;
    for (const int bits : serial_word_bits_) {
      for (int left = bits; left > 0; left -= 16) {
        const int piece = std::min(left, 16);
        // A 20-bit word takes 16 bits from its first slot and the low 4 bits of the next.
        PushBits(WordAt(frame, slot++), piece);
      }
    }
    return;
  }
  // The frame's bits, most significant first within each 16-bit word.
  int left = serial_frame_bits_;
  for (std::size_t k = 0; left > 0; ++k) {
    const int take = std::min(left, 16);
    // Takes the top bits of each word: 40 bits read 16, 16, then the high 8 bits of the third
    // word.
    PushBits(static_cast<std::uint32_t>(WordAt(frame, k) >> (16 - take)), take);
    left -= take;
  }
}

void ch10pktprocessorclass::PushBits(std::uint32_t bits, int count) {
  // count is at most 16 and fewer than 16 bits wait before each call, so pending_ never holds more
  // than 31 bits and one output value per call is enough. Four waiting bits 0xA plus 16 bits
  // 0x1234 give 0xA123 and leave 0x4 waiting.
  const std::uint32_t mask = (std::uint32_t{1} << count) - 1U;
  pending_ = (pending_ << count) | (bits & mask);
  pending_bits_ += count;
  if (pending_bits_ >= 16) {
    pending_bits_ -= 16;
    queue_.push_back(static_cast<std::uint16_t>(pending_ >> pending_bits_));
    pending_ &= (std::uint32_t{1} << pending_bits_) - 1U;
  }
}

void ch10pktprocessorclass::StampPacket(const ch10pktheaderstruct& header, double queued_before) {
  // The packet's time stamp is the time of its first value; the values queued before
  // it are older by their count times the value time.
  packet_time_ = RtcSeconds(header);
  // RTC 10.0 s, offset 1 000.0 s and 500 values waiting at 16 µs give 1 009.992, the time of the
  // value at head_.
  current_time_ = packet_time_ + irig_.IrigTimeOffset - queued_before * value_time_;
}

void ch10pktprocessorclass::NotePacketInfo(const char* label, const ch10pktheaderstruct& header,
                                           std::size_t payload_bytes, double previous_time) {
  const std::string prefix = std::string("new ") + label + " packet..";
  // Word counts round up: a 10-byte payload reports 3 32-bit and 5 16-bit words.
  const int words32 = static_cast<int>(CeilDiv(payload_bytes, 4));
  const int words16 = static_cast<int>(CeilDiv(payload_bytes, 2));
  notes_.Add(Note::Info(prefix + "(numdatawordsinpacket to left) minorframedt is " +
                            FixedText(15, 6, minor_frame_time_),
                        words32));
  notes_.Add(Note::Info(prefix + "(numshortdatawordsinpacket to left) sequence number is " +
                            FixedText(10, 0, header.SequenceNumber),
                        words16));
  notes_.Add(Note::Info(prefix + "time stamp is " + FixedText(15, 6, packet_time_) + "   " +
                            TimeOfYearText(packet_time_),
                        words32));
  notes_.Add(Note::Info(
      prefix + "delta last time stamp is " + FixedText(15, 6, packet_time_ - previous_time),
      words32));
  notes_.Add(Note::Info(kSeparator, stream_index_));
}

void ch10pktprocessorclass::Push(std::span<const std::uint8_t> little_endian_words) {
  // Returning here also keeps queue_.back() below from zeroing a value already queued, and keeps
  // it off an empty queue.
  if (little_endian_words.empty()) return;
  CompactQueue();
  if (pending_bits_ != 0) {  // behind bits of a frame that ended inside a value
    // Each word passes through the accumulator so it stays aligned behind the waiting bits; an odd
    // last byte enters as a full 16-bit word with a zero high byte.
    for (std::size_t k = 0; 2 * k < little_endian_words.size(); ++k)
      PushBits(WordAt(little_endian_words, k), 16);
    return;
  }
  // A last odd byte makes a word whose missing high byte reads as zero.
  const std::size_t words = CeilDiv(little_endian_words.size(), 2);
  const std::size_t start = queue_.size();
  queue_.resize(start + words);
  queue_.back() = 0;  // a last odd byte leaves the high byte zero
  // memcpy gives the same values as a little-endian decode only on a little-endian host, which
  // this assertion demands at compile time.
  static_assert(std::endian::native == std::endian::little);
  std::memcpy(queue_.data() + start, little_endian_words.data(), little_endian_words.size());
}

void ch10pktprocessorclass::CompactQueue() {
  // Values all taken (TakeChunk leaves them in place): start the storage anew.
  if (head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
    return;
  }
  // Drop the values already taken once they are many and at least half the storage.
  if (head_ < kCompactThreshold || head_ < queue_.size() / 2) return;
  // With 200 000 values, head_ 70 000 keeps them and head_ 120 000 erases them. Erasing moves the
  // values, so any span TakeChunk returned no longer holds.
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
  head_ = 0;
}

}  // namespace tessel
