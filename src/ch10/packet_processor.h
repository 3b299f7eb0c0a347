// Decodes the packets of one stream into queued 16-bit values and hands them back in
// chunks of one minor frame's length, each with the time of its first value.
//
// Three payloads are decoded: PCM Data Format 1 (kind 0), Time Data Format 1 (kind 3)
// and Video Data Format 0 (kind 4). A time packet queues nothing: it sets the run's
// IRIG time and the offset between the recorder's relative time counter and IRIG
// time, which every later PCM and video packet of the run uses to stamp its values.
// The IRIG time and offset live in one IrigTimeState per run, shared by reference by
// all packet processors of that run.
//
// Payload bytes are read through bounds checks; bytes a packet does not hold read as
// zero, so nothing of an earlier packet ever reaches the queue. The queue holds every
// value of a packet however large.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ch10/packet.h"
#include "support/debug_switches.h"
#include "support/notes.h"

namespace tessel {

// An allocator whose containers leave new elements uninitialised when they are resized
// without a value: the queue's new tail is always overwritten at once.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The run's IRIG time, as decoded from the last time packet, and its offset against
// the relative time counter of that packet. Zero until a time packet comes.
struct IrigTimeState {
  double IrigTime = 0.0;        // seconds of the year (day of year x 86 400 + time of day)
  double IrigTimeOffset = 0.0;  // IrigTime - RtcSeconds of that time packet
  // The offset before the last time packet's; the same as IrigTimeOffset until a second
  // time packet comes.
  double PreviousOffset = 0.0;
  bool HasTime = false;  // a time packet came
  // The calendar year the last time packet gave (month-and-year format); 0 when none
  // of the run's time packets carried one.
  int Year = 0;
  void Reset() { *this = IrigTimeState{}; }
  // A time of year given by the offset, put into the year it was recorded in. The first
  // time packet of a new year moves the offset back by the old year's length. Values
  // recorded before it but timed after it (still queued, or in a packet that began
  // before it) then come out before day 1: they belong to the old year's last day. A
  // minor frame spaced from one of those by the frame time may pass the old year's
  // end: it belongs to day 1. Any other time is returned as it is.
  double InRecordedYear(double time) const;
};

// PCM CSDW bit 21: intra-packet headers and minor frames aligned on 32 bits.
inline constexpr std::uint32_t kPcmCsdwAlign32 = std::uint32_t{1} << 21;
// Intra-packet header sizes: 8-byte time stamp plus a 2- or 4-byte data header.
inline constexpr std::size_t kIntraPacketHeader16 = 10;
inline constexpr std::size_t kIntraPacketHeader32 = 12;
// Value time used when no positive bit rate is known, seconds.
inline constexpr double kDefaultValueTime = 1e-6;
// Days of the year a time packet may give (day 366 exists in leap years).
inline constexpr int kMaxIrigDay = 366;

// The fields of a Time Data Format 1 packet, each limited to its range.
struct IrigTimeFields {
  int Day = 0;  // day of the year, 0..366
  int Hours = 0;
  int Minutes = 0;
  int Seconds = 0;
  int Milliseconds = 0;
  int Year = 0;  // calendar year in the month-and-year format, else 0
  // Seconds of the year: Day x 86 400 + time of day.
  double TimeOfYear() const;
};

// Decodes a Time Data Format 1 payload (the bytes after the CSDW): BCD digits, each a
// full 4-bit field, limited to their ranges. With CSDW bit 9 set the second word holds
// day of month, month and year, and the day of year follows from them; otherwise it
// holds the day of year. Missing bytes read as zero.
IrigTimeFields DecodeIrigTime(std::uint32_t csdw, std::span<const std::uint8_t> payload);

// Why a Time Data Format 1 payload holds no possible time, "" when it holds one: a
// payload shorter than the digits it needs (6 bytes for the day of year, 8 for month
// and year), a BCD digit above 9, hours beyond 23, minutes or
// seconds beyond 59, a day of year 0 or beyond 366, a month 0 or beyond 12, or a day
// of month 0 or beyond the month's length. DecodeIrigTime limits such values into a
// time that was never recorded; a run skips those packets instead.
std::string IrigTimeProblem(std::uint32_t csdw, std::span<const std::uint8_t> payload);

class ch10pktprocessorclass {
 public:
  // `stream_index`: 0..7, or -1 for the time stream (the code of the separator log
  // line); `kind`: 0 PCM, 3 time, 4 video. `irig` and `debug` belong to the run and
  // must outlive the processor.
  ch10pktprocessorclass(int stream_index, int kind, IrigTimeState& irig,
                        const DebugSwitches& debug);

  // Seconds per queued value: 16 bits per value for PCM, 8 for video (one byte per
  // value); kDefaultValueTime when the bit rate is not positive.
  static double ValueTimeFor(int kind, double bit_rate);

  // Empties the queue and sets the chunk length (values per chunk), the value time
  // (kDefaultValueTime when not positive), the minor frame time (only printed) and the
  // 16-bit words one minor frame occupies after its intra-packet header in packed and
  // unpacked PCM packets (0: the chunk length). Current time := the IRIG time offset.
  void Init(int chunk_length, double value_time, double minor_frame_time,
            int packet_frame_words = 0);
  // Sets the 16-bit words one minor frame occupies after its intra-packet header
  // (0: the chunk length), for the packets that follow; the queue is kept. Without a
  // serial frame (below) those words are queued as they are.
  void SetPacketFrameWords(int packet_frame_words) {
    packet_frame_words_ = packet_frame_words > 0 ? packet_frame_words : chunk_length_;
  }
  // The bits of each word of the minor frame, in frame order (1..64 each), for
  // synchronised streams: packed and unpacked frames behind intra-packet headers then
  // queue only their stream bits, so that the queue holds the serial bit stream as in
  // throughput mode. A packed frame is its words' bits one after the other, filled up
  // to the 16- or 32-bit alignment; an unpacked frame gives every word ceil(bits / 16)
  // slots of 16 bits, the word's 16-bit pieces most significant first (the last piece
  // the remainder), each right-justified with filler bits above, and the frame again
  // filled up to the alignment. Filler bits are dropped. Empty: as SetPacketFrameWords.
  void SetSerialFrame(std::vector<int> word_bits);

  // Whether the walks fill the packet record's entry table (on by default). The
  // conversion needs only the queued values and turns it off unless a dump wants it.
  void SetKeepEntries(bool keep) { keep_entries_ = keep; }

  // Decodes one packet of the stream: `packet` is its record (the entry table is
  // filled here), `payload` the bytes after its CSDW. By kind: PCM and video queue
  // their values, time sets the run's IRIG time; other kinds are noted and ignored.
  // With the Minimal Packet Info switch each packet gives its lines (TakeNotes).
  void Process(ch10pktstruct& packet, std::span<const std::uint8_t> payload);
  // The lines of the packets processed since the last drain, in order.
  [[nodiscard]] Notes TakeNotes() { return notes_.Take(); }

  // Moves the chunk length oldest values into `words` (at least that long) and
  // advances the current time by their duration. False, taking nothing, when fewer are
  // queued (leftover then holds their count) or `words` is too short.
  bool PopChunk(std::span<std::uint16_t> words);
  // As PopChunk without the copy: the chunk's values where the queue holds them, valid
  // until the next call of the processor; empty, taking nothing, when fewer are queued.
  std::span<const std::uint16_t> TakeChunk();

  int Kind() const { return kind_; }
  // Values waiting in the queue.
  std::size_t Queued() const { return queue_.size() - head_; }
  // Values that were queued when the last PopChunk found too few.
  std::size_t Leftover() const { return leftover_; }
  // RtcSeconds of the last PCM, video or time packet processed.
  double PacketTime() const { return packet_time_; }
  // Time of year of the oldest queued value.
  double CurrentTime() const { return current_time_; }
  // Time of year of the first value of the chunk last popped.
  double ChunkTime() const { return chunk_time_; }
  int ChunkLength() const { return chunk_length_; }
  double ValueTime() const { return value_time_; }
  int PacketFrameWords() const { return packet_frame_words_; }

 private:
  void ParseTimePacket(ch10pktstruct& packet, std::span<const std::uint8_t> payload);
  void ParsePcmPacket(ch10pktstruct& packet, std::span<const std::uint8_t> payload);
  void ParseVideoPacket(ch10pktstruct& packet, std::span<const std::uint8_t> payload);
  // Fills the entry table two words per entry from the whole payload.
  void WalkPlain(ch10pktstruct& packet, std::span<const std::uint8_t> payload) const;
  // Fills the entry table from the complete minor frames behind intra-packet headers
  // and queues their data; returns the number of frames.
  std::size_t WalkHeaders(ch10pktstruct& packet, std::span<const std::uint8_t> payload,
                          bool align32, bool unpacked);
  // Queues the stream bits of one packed or unpacked minor frame (serial frame set).
  void PushFrameBits(std::span<const std::uint8_t> frame, bool unpacked);
  // Appends `count` (0..16) bits, the low bits of `bits`, to the bit queue.
  void PushBits(std::uint32_t bits, int count);
  // Values queued plus the bits waiting to complete the next one, in values.
  double QueuedValues() const { return static_cast<double>(Queued()) + pending_bits_ / 16.0; }
  // Times after a PCM or video packet whose values follow `queued_before` older ones.
  void StampPacket(const ch10pktheaderstruct& header, double queued_before);
  void NotePacketInfo(const char* label, const ch10pktheaderstruct& header,
                      std::size_t payload_bytes, double previous_time);
  void Push(std::span<const std::uint8_t> little_endian_words);
  void CompactQueue();

  int stream_index_;
  int kind_;
  IrigTimeState& irig_;
  const DebugSwitches& debug_;
  NoteList notes_;

  // The queue: values from head_ to the end of queue_, oldest first.
  std::vector<std::uint16_t, UninitialisedAllocator<std::uint16_t>> queue_;
  std::size_t head_ = 0;
  std::size_t leftover_ = 0;

  double packet_time_ = 0.0;
  double current_time_ = 0.0;
  double chunk_time_ = 0.0;
  int chunk_length_ = 0;
  double minor_frame_time_ = 0.0;
  double value_time_ = kDefaultValueTime;
  int packet_frame_words_ = 0;
  bool keep_entries_ = true;
  // The serial frame: word bits, their sum, 16-bit slots of an unpacked frame, and
  // whether every word is 16 bits long.
  std::vector<int> serial_word_bits_;
  int serial_frame_bits_ = 0;
  int serial_slots_ = 0;
  bool serial_words16_ = false;
  // Stream bits waiting to complete the next queued value: the low pending_bits_ bits.
  std::uint32_t pending_ = 0;
  int pending_bits_ = 0;
};

}  // namespace tessel
