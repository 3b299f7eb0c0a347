/*
 * Builds the packets of a synthetic Chapter 10 recording: a time source, PCM sources and video
 * sources, each producing its channel's packets one at a time. Every source reports through
 * NextEnd the counter tick at which its next packet's last bit is complete, derived from bit
 * counts by BitTicks, so a caller can interleave channels by completion time before calling Emit.
 * Emit fills the body after the 24 header bytes and then calls SealPacket, which writes lengths,
 * header fields and the header checksum; AddDataChecksum may be applied afterwards to a sealed
 * packet. PCM data is laid out by BitPacker, which gathers bits in an accumulator and flushes each
 * full 16-bit word little-endian. PCM and video sources update their shared SynthStreamReport as
 * each packet is emitted.
 */
#include "ch10/synthetic_sources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/format.h"

namespace tessel::synth {

namespace {

// Smallest multiple of `unit` not below `value`, for non-negative value and positive unit:
// RoundUp(33, 32) = 64, RoundUp(32, 32) = 32.
std::int64_t RoundUp(std::int64_t value, std::int64_t unit) {
  return (value + unit - 1) / unit * unit;
}

// Bits of the stream within the recording's duration.
std::int64_t StreamBits(double seconds, std::int64_t bit_rate) {
  // Truncates a partial bit: 1.5 s at 1000 bit/s gives 1500, 0.0015 s gives 1.
  return static_cast<std::int64_t>(std::floor(seconds * static_cast<double>(bit_rate)));
}

// The payload bits one packet of `packet_ms` carries, whole 32-bit words, within the limit.
std::int64_t PacketBits(const SynthOptions& options, std::int64_t bit_rate) {
  // The wanted bits are cut to whole 32-bit words, then held between one word and the payload
  // limit; e.g. 1,000,000 bit/s and 10 ms want 10,000 bits, cut to 9,984, and a 1000-byte limit
  // (250 words, 8000 bits) lowers that to 8000.
  const auto wanted = static_cast<std::int64_t>(
      std::floor(static_cast<double>(bit_rate) * options.packet_ms / 1000.0));
  const std::int64_t limit = static_cast<std::int64_t>(options.max_payload_bytes) / 4 * 32;
  return std::clamp<std::int64_t>(wanted / 32 * 32, 32, limit);
}

}  // namespace

std::uint64_t Mix64(std::uint64_t value) {
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// The sequence depends only on the seed, so the same seed reproduces the same recording.
std::uint64_t Random::Next() {
  state_ += 0x9E3779B97F4A7C15ull;
  return Mix64(state_);
}

std::uint64_t Random::Below(std::uint64_t bound) {
  return Next() % bound;
}

double Random::Unit() {
  // The top 53 bits scaled by 2^-53 give a double in [0, 1) that can never round up to 1.0.
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

// Grows only; the 8 spare bytes beyond the request leave room for Put to flush pending bits that
// the caller's estimate did not count.
void BitPacker::Reserve(std::size_t bytes) {
  if (buffer_.size() < used_ + bytes + 8) buffer_.resize(used_ + bytes + 8);
}

// Each draw supplies at most 32 bits (the low half of Next, trimmed further by Put); e.g. 40 bits
// take two draws, 32 then 8.
void BitPacker::PutRandom(Random& random, std::int64_t count) {
  Reserve(static_cast<std::size_t>(count / 8 + 8));
  while (count > 0) {
    const std::uint64_t bits = random.Next();
    const int take = static_cast<int>(std::min<std::int64_t>(count, 32));
    Put(static_cast<std::uint32_t>(bits), take);
    count -= take;
  }
}

// With 40 bits so far and boundary 32, fill is 24 zero bits; for boundaries of 16 or 32 the fill
// stays below 32, within one Put, and is 0 when already aligned.
void BitPacker::PadTo(int boundary) {
  const std::int64_t fill = RoundUp(bits(), boundary) - bits();
  Reserve(static_cast<std::size_t>(fill / 8 + 8));
  if (fill > 0) Put(0, static_cast<int>(fill));
}

// Copies straight after the completed bytes, past the accumulator, so it is only correct while no
// bits are pending.
void BitPacker::PutBytes(const std::uint8_t* data, std::size_t size) {
  Reserve(size);
  std::memcpy(buffer_.data() + used_, data, size);
  used_ += size;
}

// Moves the remaining complete bytes to the front; bits still pending in the accumulator stay and
// follow them. A request beyond the completed bytes drops them all.
void BitPacker::Consume(std::size_t bytes) {
  bytes = std::min(bytes, used_);
  std::memmove(buffer_.data(), buffer_.data() + bytes, used_ - bytes);
  used_ -= bytes;
}

// Keeps the buffer's storage for the next packet; only the counters and accumulator are reset.
void BitPacker::Clear() {
  used_ = 0;
  acc_ = 0;
  pending_ = 0;
}

void PutLe16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

namespace {

// Wrapping 16-bit sum of the eleven little-endian words in bytes 0-21, stored in bytes 22-23; it
// must run after every other header byte is written.
void SealHeaderChecksum(std::uint8_t* h) {
  std::uint16_t sum = 0;
  for (int i = 0; i < 22; i += 2) {
    sum = static_cast<std::uint16_t>(sum + (h[i] | (h[i + 1] << 8)));
  }
  PutLe16(h + 22, sum);
}

}  // namespace

// The packet must already hold the 24 header bytes and at least the 4 CSDW bytes at offset 24;
// data length is taken before the filler is added, so it excludes the filler while the packet
// length at offset 4 includes it.
void SealPacket(std::vector<std::uint8_t>& packet, const PacketFields& fields) {
  const auto data_length = static_cast<std::uint32_t>(packet.size() - kHeaderBytes);
  packet.resize((packet.size() + 3) / 4 * 4, 0);  // filler to a 32-bit boundary
  std::uint8_t* h = packet.data();
  PutLe16(h + 0, kSyncPattern);
  PutLe16(h + 2, fields.channel_id);
  PutLe32(h + 4, static_cast<std::uint32_t>(packet.size()));
  PutLe32(h + 8, data_length);
  h[12] = 0x06;  // data type version of IRIG 106-13
  h[13] = fields.sequence;
  h[14] = 0x00;  // no secondary header, no data checksum
  h[15] = fields.data_type;
  // The 48-bit counter is split into its low 32 bits at offset 16 and high 16 bits at offset 20.
  const std::uint64_t rtc = fields.rtc & kRtcMask;
  PutLe32(h + 16, static_cast<std::uint32_t>(rtc & 0xFFFF'FFFFu));
  PutLe16(h + 20, static_cast<std::uint16_t>(rtc >> 32));
  PutLe32(h + 24, fields.csdw);
  SealHeaderChecksum(h);
}

// Data length is read back from header bytes 8-11; the resize leaves filler such that filler plus
// checksum ends on a 4-byte boundary: data ending at byte 37 with a 2-byte checksum gives size 38,
// one filler byte and the checksum in bytes 38-39, while a 4-byte checksum gives size 40 and
// checksum in 40-43.
void AddDataChecksum(std::vector<std::uint8_t>& packet, int bytes) {
  std::uint32_t data_length = 0;
  for (std::size_t k = 0; k < 4; ++k) data_length |= static_cast<std::uint32_t>(packet[8 + k]) << (8 * k);
  const std::size_t data_end = kHeaderBytes + data_length;
  const auto size = static_cast<std::size_t>(bytes);
  packet.resize((data_end + size + 3) / 4 * 4 - size, 0);  // data and filler
  // The sum over data and filler in units of the checksum size, little-endian.
  std::uint32_t sum = 0;
  // Since the packet size before the push is a multiple of 4 minus `size`, the span from byte 24
  // is a whole number of units and the loop covers it exactly.
  for (std::size_t i = kHeaderBytes; i + size <= packet.size(); i += size) {
    std::uint32_t unit = 0;
    for (std::size_t k = 0; k < size; ++k) unit |= static_cast<std::uint32_t>(packet[i + k]) << (8 * k);
    sum += unit;
  }
  // Only the low `size` bytes of the sum are written; the data length in the header stays
  // unchanged.
  for (std::size_t k = 0; k < size; ++k) packet.push_back(static_cast<std::uint8_t>(sum >> (8 * k)));
  std::uint8_t* h = packet.data();
  PutLe32(h + 4, static_cast<std::uint32_t>(packet.size()));
  // The low two flag bits name the checksum size, 1, 2 or 3 for 1-, 2- or 4-byte sums; any other
  // `bytes` value also sets 3. The other flag bits are kept.
  h[14] = static_cast<std::uint8_t>((h[14] & 0xFCU) | (bytes == 1 ? 1U : bytes == 2 ? 2U : 3U));
  SealHeaderChecksum(h);
}

// Truncates toward zero; e.g. 2,500,000 bits at 1,000,000 bit/s give 2 * 10,000,000 + 500,000 *
// 10,000,000 / 1,000,000 = 25,000,000 ticks.
std::int64_t BitTicks(std::int64_t bits, std::int64_t bit_rate) {
  // Split so that the products stay far inside 64 bits for any recording length.
  return bits / bit_rate * kTicksPerSecond + bits % bit_rate * kTicksPerSecond / bit_rate;
}

// --- Time ---

TimeSource::TimeSource(const SynthOptions& options, std::int64_t count, std::uint16_t channel,
                       std::int64_t offset_ms, bool first)
    : options_(options),
      count_(count),
      channel_(channel),
      offset_ms_(offset_ms),
      first_(first),
      next_(std::max<std::int64_t>(options.time_from_second, 0)) {}

namespace {

// BCD digits of `value`, `digits` of them, least significant in bits 3-0.
std::uint32_t Bcd(std::int64_t value, int digits) {
  // Digits above `digits` are dropped: Bcd(2024, 4) = 0x2024, Bcd(123, 2) = 0x23.
  std::uint32_t out = 0;
  for (int i = 0; i < digits; ++i, value /= 10)
    out |= static_cast<std::uint32_t>(value % 10) << (4 * i);
  return out;
}

}  // namespace

// Builds the packet of second `next_`; e.g. start day 1 at 00:00:00 with offset -1000 ms gives
// ms_total = 366 days minus 1000 ms, so day 366 at 23:59:59.000.
void TimeSource::Emit(std::vector<std::uint8_t>& packet) {
  const std::int64_t start_ms = std::llround(options_.start_seconds * 1000.0);
  const std::int64_t day_ms = 86'400'000;
  // Days counted from day 0 of the start year, so that an offset may go back over it.
  const std::int64_t ms_total = (options_.start_day - 1) * day_ms + start_ms + next_ * 1000 +
                                offset_ms_ + 366 * day_ms;
  std::int64_t day = (ms_total / day_ms) % 366 + 1;  // a new year after day 366
  const std::int64_t ms_of_day = ms_total % day_ms;
  const auto ms = static_cast<std::uint32_t>(ms_of_day % 1000);
  const auto s = static_cast<std::uint32_t>(ms_of_day / 1000 % 60);
  const auto m = static_cast<std::uint32_t>(ms_of_day / 60'000 % 60);
  const auto hr = static_cast<std::uint32_t>(ms_of_day / 3'600'000);
  // BCD fields from bit 0 up: hundredths and tenths of a second, seconds units and tens, minutes
  // units and tens, hours units and tens.
  std::uint32_t word1 = (ms / 10 % 10) | (ms / 100 << 4) | (s % 10 << 8) | (s / 10 << 12) |
                        (m % 10 << 16) | (m / 10 << 20) | (hr % 10 << 24) | (hr / 10 << 28);
  const auto d = static_cast<std::uint32_t>(day);
  // Day of year as three BCD digits in bits 11-0.
  std::uint32_t word2 = (d % 10) | (d / 10 % 10 << 4) | (d / 100 << 8);
  std::uint32_t csdw = 0x0000'0001;  // external time present, IRIG-B, day-of-year format
  // With a year given, word2 carries day of month, month and year instead, and CSDW bit 9 is set;
  // a day past the year's length moves to day 1 of the following year.
  if (options_.time_year > 0) {
    // Month and day of month of the day, in the year (every fourth one a leap year).
    int year = options_.time_year;
    int rest = static_cast<int>(day);
    const int year_days = year % 4 == 0 ? 366 : 365;
    if (rest > year_days) {
      rest -= year_days;
      ++year;
    }
    constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    // December takes whatever remains; e.g. day 60 of a 365-day year: 60 - 31 = 29, above 28,
    // leaves 1 in month index 2, so month 3, day 1.
    for (; month < 11; ++month) {
      const int length = kMonthDays[month] + (month == 1 && year % 4 == 0 ? 1 : 0);
      if (rest <= length) break;
      rest -= length;
    }
    // Day of month in bits 7-0, month in bits 15-8, four-digit year in bits 31-16, all BCD.
    word2 = Bcd(rest, 2) | (Bcd(month + 1, 2) << 8) | (Bcd(year, 4) << 16);
    csdw |= 1U << 9;
  }
  if (first_) {
    // Only the first time channel is replaced; every entry for this second overwrites all three
    // words, so the last matching entry wins.
    for (const SynthBadTime& bad : options_.bad_times) {
      if (bad.second != next_) continue;
      csdw = bad.csdw;
      word1 = bad.word1;
      word2 = bad.word2;
    }
  }

  // Body is the CSDW plus the two time words, which sit at offsets 28 and 32.
  packet.assign(kHeaderBytes + 4 + 8, 0);
  PutLe32(packet.data() + 28, word1);
  PutLe32(packet.data() + 32, word2);
  PacketFields fields;
  fields.channel_id = channel_;
  fields.data_type = kTypeTime;
  fields.sequence = static_cast<std::uint8_t>(next_ & 0xFF);
  // The packet is stamped at its completion tick, second `next_` after the counter's start, taken
  // before `next_` advances.
  fields.rtc = options_.start_rtc + static_cast<std::uint64_t>(NextEnd());
  fields.csdw = csdw;
  SealPacket(packet, fields);
  ++next_;
}

// --- PCM ---

FrameLayout MakeFrameLayout(const SynthPcmStream& stream) {
  // E.g. word length 16, pattern length 24, 10 words: 2 pattern words of 16 bits, frame bits 160,
  // 10 slots; word length 24 with a 32-bit pattern: 1 pattern word of 32 bits, frame bits 32 + 9 *
  // 24 = 248, 20 slots.
  FrameLayout layout;
  layout.words = stream.words_per_frame;
  layout.word_length = stream.word_length;
  const int wl = stream.word_length;
  layout.long_words = wl > 16;
  layout.pattern_words = layout.long_words ? 1 : (stream.pattern_length + wl - 1) / wl;
  layout.pattern_bits = layout.long_words ? stream.pattern_length : wl;
  // A trailing pattern occupies the last `pattern_words` words.
  layout.pattern_first = stream.pattern_leads ? 0 : layout.words - layout.pattern_words;
  if (stream.subframes > 1) {
    layout.sfid_word = layout.pattern_words + stream.sfid_word - 1;
    // Counter width is derived from the largest counter value, subframes - 1.
    layout.sfid_bits = BitWidth(static_cast<std::uint32_t>(stream.subframes - 1));
  }
  const int data_words = layout.words - layout.pattern_words;
  layout.frame_bits = layout.pattern_words * layout.pattern_bits + data_words * wl;
  layout.slots = layout.pattern_words * PiecesOf(layout.pattern_bits) + data_words * PiecesOf(wl);
  // The pattern's bits, most significant first, then zeros up to whole words.
  const int bits = layout.pattern_bits;
  for (int i = 0; i < layout.pattern_words; ++i) {
    std::uint64_t word = 0;
    for (int b = 0; b < bits; ++b) {
      const int bit = i * bits + b;  // index into the pattern, 0 = most significant
      std::uint64_t value = 0;
      // Positions past the pattern's length stay zero, which fills the last pattern word.
      if (bit < stream.pattern_length)
        value = (stream.pattern >> (stream.pattern_length - 1 - bit)) & 1;
      word = (word << 1) | value;
    }
    layout.pattern.push_back(word);
  }
  return layout;
}

PcmSource::PcmSource(const SynthOptions& options, int index, std::uint16_t channel_id,
                     SynthStreamReport& report)
    : options_(options),
      stream_(options.pcm[static_cast<std::size_t>(index)]),
      index_(index),
      channel_id_(channel_id),
      report_(report),
      layout_(MakeFrameLayout(stream_)),
      random_(Mix64(options.seed) ^ Mix64(static_cast<std::uint64_t>(index) + 1)) {
  // Throughput mode stages `bit_offset` random bits first, so the first frame starts that far into
  // the stream; burst chance is bursts per second times seconds per frame, e.g. 2/s with 1000-bit
  // frames at 1,000,000 bit/s gives 0.002. Framed modes drop a trailing partial frame.
  const std::int64_t stream_bits = StreamBits(options.duration_seconds, stream_.bit_rate);
  const std::int64_t target = PacketBits(options, stream_.bit_rate);
  if (stream_.packing == SynthPacking::Throughput) {
    total_bits_ = stream_bits;
    packet_bits_ = target;
    burst_chance_ = std::min(1.0, stream_.noise_bursts_per_second * layout_.frame_bits /
                                      static_cast<double>(stream_.bit_rate));
    stage_.PutRandom(random_, stream_.bit_offset);
  } else {
    total_frames_ = stream_bits / layout_.frame_bits;
    const int slot = stream_.align32 ? 32 : 16;
    const std::int64_t header = stream_.align32 ? 12 : 10;
    const std::int64_t frame_bits = stream_.packing == SynthPacking::Packed
                                        ? layout_.frame_bits
                                        : static_cast<std::int64_t>(layout_.slots) * 16;
    // Each frame costs its intra-packet header plus its data rounded to the slot size; e.g. packed
    // 160-bit frames in 16-bit alignment cost 10 + 20 = 30 bytes, so a 1000-byte limit allows 33
    // frames.
    const std::int64_t frame_payload = RoundUp(frame_bits, slot) / 8;
    const std::int64_t limit = options.max_payload_bytes / (header + frame_payload);
    frames_per_packet_ =
        std::clamp<std::int64_t>(target / layout_.frame_bits, 1, std::max<std::int64_t>(limit, 1));
  }
  report_.pattern_words = layout_.pattern_words;
  report_.frame_bits = layout_.frame_bits;
}

bool PcmSource::Done() const {
  if (stream_.packing == SynthPacking::Throughput) return emitted_bits_ >= total_bits_;
  return next_frame_ >= total_frames_;
}

std::int64_t PcmSource::ThroughputBits() const {
  // The last packet carries the remaining bits rounded up to a word; e.g. 40 remaining bits with
  // 320 per packet give 64, so it may reach past the stream's nominal end.
  return std::min(packet_bits_, RoundUp(total_bits_ - emitted_bits_, 32));
}

std::int64_t PcmSource::StartTicks(std::int64_t bit) const {
  return BitTicks(bit, stream_.bit_rate);
}

std::int64_t PcmSource::NextEnd() const {
  if (stream_.packing == SynthPacking::Throughput) {
    return StartTicks(emitted_bits_ + ThroughputBits());
  }
  // Completion is the end bit of the last frame this packet will carry.
  const std::int64_t count = std::min(frames_per_packet_, total_frames_ - next_frame_);
  return StartTicks((next_frame_ + count) * layout_.frame_bits);
}

void PcmSource::Emit(std::vector<std::uint8_t>& packet) {
  if (stream_.packing == SynthPacking::Throughput) {
    EmitThroughput(packet);
  } else {
    EmitFramed(packet);
  }
  ++report_.packets;
  ++sequence_;
}

void PcmSource::AppendFrame(BitPacker& out, std::int64_t frame, bool unpacked) {
  const int wl = layout_.word_length;
  // Unpacked frames need 16 bits per slot, packed ones their frame bits.
  out.Reserve(static_cast<std::size_t>(unpacked ? layout_.slots * 16 : layout_.frame_bits) / 8 +
              16);
  const int pattern_end = layout_.pattern_first + layout_.pattern_words;
  for (int j = 0; j < layout_.words; ++j) {
    std::uint64_t value;
    int bits = wl;
    if (j >= layout_.pattern_first && j < pattern_end) {
      value = layout_.pattern[static_cast<std::size_t>(j - layout_.pattern_first)];
      bits = layout_.pattern_bits;
    } else if (j == layout_.sfid_word) {
      // The counter is written with the full word length and counts minor frames modulo the
      // subframe count.
      value = static_cast<std::uint64_t>(frame % stream_.subframes);
    } else {
      value = SyntheticWordValue(index_, frame, j, wl);
    }
    if (!unpacked) {
      out.PutLong(value, bits);
      continue;
    }
    // Each 16-bit piece, most significant first, right-justified in its own slot.
    for (int left = bits; left > 0; left -= 16) {
      const int piece = std::min(left, 16);
      // E.g. a 24-bit word gives a full 16-bit piece of its high bits, then 8 zero bits and its
      // low 8 bits; Put keeps only the low `piece` bits of the shifted value.
      out.Put(0, 16 - piece);
      out.Put(static_cast<std::uint32_t>(value >> (left - piece)), piece);
    }
  }
}

void PcmSource::EmitThroughput(std::vector<std::uint8_t>& packet) {
  // Packets are multiples of 32 bits and pending bits are fewer than 16, so once the stage holds
  // `bits` bits it holds `bytes` complete bytes; leftover bits carry into the next packet.
  const std::int64_t bits = ThroughputBits();
  const auto bytes = static_cast<std::size_t>(bits / 8);
  // Generate frames (and the noise between them) until the packet's bits are staged.
  while (stage_.bits() < bits) {
    // No burst comes before the first frame; a burst is 16 to 15 + frame bits random bits, its
    // start recorded as a position in the whole stream.
    if (next_frame_ > 0 && burst_chance_ > 0 && random_.Unit() < burst_chance_) {
      const auto burst = static_cast<std::int64_t>(
          16 + random_.Below(static_cast<std::uint64_t>(layout_.frame_bits)));
      report_.noise_first_bits.push_back(emitted_bits_ + stage_.bits());
      report_.noise_lengths.push_back(burst);
      stage_.PutRandom(random_, burst);
      ++report_.noise_bursts;
      report_.noise_bits += burst;
      report_.noise_frames.push_back(next_frame_);
    }
    AppendFrame(stage_, next_frame_++, false);
    // Frames are counted in the report only once their last bit has been emitted, which the loop
    // below checks.
    frame_ends_.push_back(emitted_bits_ + stage_.bits());
  }
  packet.resize(kHeaderBytes + 4 + bytes);
  std::memcpy(packet.data() + kHeaderBytes + 4, stage_.data(), bytes);
  stage_.Consume(bytes);

  PacketFields fields;
  fields.channel_id = channel_id_;
  fields.data_type = kTypePcm;
  fields.sequence = sequence_;
  // Stamped at the packet's first bit, while NextEnd orders it by its last.
  fields.rtc = options_.start_rtc + static_cast<std::uint64_t>(StartTicks(emitted_bits_));
  fields.csdw = 1u << 20;  // throughput mode
  SealPacket(packet, fields);

  emitted_bits_ += bits;
  report_.bits = emitted_bits_;
  while (!frame_ends_.empty() && frame_ends_.front() <= emitted_bits_) {
    frame_ends_.pop_front();
    ++report_.frames;
  }
}

// Each frame is a 10- or 12-byte header then its data padded to the slot, so the packer is on a
// 16-bit boundary whenever PutBytes runs.
void PcmSource::EmitFramed(std::vector<std::uint8_t>& packet) {
  const std::int64_t first = next_frame_;
  const std::int64_t count = std::min(frames_per_packet_, total_frames_ - next_frame_);
  const int slot = stream_.align32 ? 32 : 16;
  const bool unpacked = stream_.packing == SynthPacking::Unpacked;
  const bool major = stream_.subframes > 1;
  framed_.Clear();
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t frame = next_frame_++;
    // Intra-packet header: the frame's 48-bit time stamp in 8 bytes, then the data
    // header with minor (and major) frame lock, padded to 4 bytes in 32-bit alignment.
    std::uint8_t header[12] = {};
    const std::uint64_t rtc =
        (options_.start_rtc + static_cast<std::uint64_t>(StartTicks(frame * layout_.frame_bits))) &
        kRtcMask;
    PutLe32(header, static_cast<std::uint32_t>(rtc & 0xFFFF'FFFFu));
    PutLe32(header + 4, static_cast<std::uint32_t>(rtc >> 32));
    PutLe16(header + 8, major ? 0xF000 : 0xC000);
    framed_.PutBytes(header, stream_.align32 ? 12 : 10);
    // The frame's data fills whole 16- or 32-bit units, zero-filled.
    AppendFrame(framed_, frame, unpacked);
    framed_.PadTo(slot);
  }
  // After PadTo no bits are pending, so the completed bytes are the whole payload.
  packet.resize(kHeaderBytes + 4 + framed_.size());
  std::memcpy(packet.data() + kHeaderBytes + 4, framed_.data(), framed_.size());

  PacketFields fields;
  fields.channel_id = channel_id_;
  fields.data_type = kTypePcm;
  fields.sequence = sequence_;
  fields.rtc =
      options_.start_rtc + static_cast<std::uint64_t>(StartTicks(first * layout_.frame_bits));
  // Mode bit: 18 for unpacked, 19 for packed (throughput uses bit 20).
  std::uint32_t csdw = unpacked ? 1u << 18 : 1u << 19;
  csdw |= 1u << 30;             // intra-packet headers
  csdw |= 1u << 28;             // the packet starts with a minor frame
  csdw |= 3u << 26;             // minor frame lock
  if (major) csdw |= 3u << 24;  // major frame lock
  if (major && first % stream_.subframes == 0) csdw |= 1u << 29;  // starts a major frame
  // Bit 21 marks 32-bit alignment, matching the 12-byte headers and 32-bit padding above.
  if (stream_.align32) csdw |= 1u << 21;
  fields.csdw = csdw;
  SealPacket(packet, fields);

  report_.frames += count;
  report_.bits = next_frame_ * layout_.frame_bits;
}

// --- Video ---

VideoSource::VideoSource(const SynthOptions& options, int index, std::uint16_t channel_id,
                         SynthStreamReport& report)
    : options_(options),
      index_(index),
      channel_id_(channel_id),
      report_(report),
      bit_rate_(options.video[static_cast<std::size_t>(index)].bit_rate) {
  constexpr std::int64_t kTsBits = kTsPacketBytes * 8;
  // Only whole transport stream packets within the duration are written; e.g. 1,000,000 bit/s and
  // 10 ms target 9,984 bits, giving 6 per packet of 1504 bits each.
  total_ = StreamBits(options.duration_seconds, bit_rate_) / kTsBits;
  const std::int64_t limit = options.max_payload_bytes / static_cast<std::int64_t>(kTsPacketBytes);
  per_packet_ = std::clamp<std::int64_t>(PacketBits(options, bit_rate_) / kTsBits, 1,
                                         std::max<std::int64_t>(limit, 1));
}

std::int64_t VideoSource::NextEnd() const {
  const std::int64_t count = std::min(per_packet_, total_ - next_);
  return BitTicks((next_ + count) * static_cast<std::int64_t>(kTsPacketBytes) * 8, bit_rate_);
}

void VideoSource::Emit(std::vector<std::uint8_t>& packet) {
  const std::int64_t first = next_;
  const std::int64_t count = std::min(per_packet_, total_ - next_);
  // The body is zeroed and the CSDW stays 0; the payload follows the 4 CSDW bytes.
  packet.assign(kHeaderBytes + 4 + static_cast<std::size_t>(count) * kTsPacketBytes, 0);
  std::uint8_t ts[kTsPacketBytes];
  std::uint8_t* out = packet.data() + kHeaderBytes + 4;
  for (std::int64_t k = 0; k < count; ++k) {
    SyntheticTsPacket(index_, next_++, ts);
    // Transport stream bytes in 16-bit little-endian words: the first byte of each
    // pair is the word's high byte.
    for (std::size_t i = 0; i < kTsPacketBytes; i += 2) {
      out[i] = ts[i + 1];
      out[i + 1] = ts[i];
    }
    out += kTsPacketBytes;
  }
  PacketFields fields;
  fields.channel_id = channel_id_;
  fields.data_type = kTypeVideo;
  fields.sequence = sequence_++;
  // Stamped at the first bit of the packet's first transport stream packet.
  fields.rtc =
      options_.start_rtc + static_cast<std::uint64_t>(BitTicks(
                               first * static_cast<std::int64_t>(kTsPacketBytes) * 8, bit_rate_));
  fields.csdw = 0;
  SealPacket(packet, fields);
  ++report_.packets;
  report_.ts_packets = next_;
  report_.bits = next_ * static_cast<std::int64_t>(kTsPacketBytes) * 8;
}

}  // namespace tessel::synth
