// The stream processor: turns the packets of one chosen channel into one archive file.
//
// Per packet: the packet is split into its parts, the packet processor queues its
// payload values, and every whole chunk (one minor frame's worth of 16-bit words) is
// read where the queue holds it, so the queue never grows beyond one packet and one
// chunk. A chunk is synchronised (PCM) or taken as it is (raw PCM and video). Each
// locked minor frame is stamped with the time of its own first bit, collected into a
// block of FramesPerInterrupt frames, and the block is written as one archive record
// with five header words per frame (time in BCD and the subframe ID) and the device
// values.
//
// Time stamps: each chunk carries the time of its first value. The synchroniser may
// return a frame that began in an earlier chunk, so the processor remembers where in
// the bit stream each recent chunk started and places the frame's first bit in its
// chunk: time = chunk time + (bit offset in the chunk / 16) x value time. Raw frames
// keep the chunk's time. Only the first frame of a block carries a measured time; the
// others are spaced by the setup's frame time.
//
// Quality: each PCM or video stream keeps its lock timeline (lock_timeline.h): the time
// range of every packet's values, and each locked frame's stamp with its subframe ID
// where the layout has a counter. The frames of the record still being collected when
// the run ends are not written (the archive holds whole records): frames_not_written().
//
// Failures: a stream of a kind other than PCM, video or time, and a setup the
// synchroniser refuses, leave the stream inactive: SetUp fails with the reason and its
// notes. An archive that cannot be created or written is noted once (an error shown in
// a box) and the stream writes nothing more to it; archive_ok() then says the file is
// incomplete. The caller drains the notes (TakeNotes) after each TakePacket and
// CloseArchive: the debug dumps, the packet processor's lines and write failures come
// out in the order they happened.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ch10/packet.h"
#include "ch10/packet_processor.h"
#include "pcm/archive.h"
#include "pcm/frame_sync.h"
#include "pcm/lock_timeline.h"
#include "setup/decom_setup.h"
#include "support/debug_switches.h"

namespace tessel {

// Lock state names, indexed by the lock state.
inline constexpr std::string_view kLockStateNames[] = {"VERIFY", "SEARCH", "LOCK"};
inline constexpr int kLockStateSearch = 1;
inline constexpr int kLockStateLock = 2;
// Noted (code stream index + 1, box shown) for a stream of a kind it cannot convert.
inline constexpr std::string_view kInvalidStreamTypeText =
    "INVALID TYPE CH10 DATA.  STREAM SET INVALID";
// Stream index of the time stream.
inline constexpr int kTimeStreamIndex = -1;

// What one stream processor is set up from.
struct PcmStreamSetup {
  int stream_index = kTimeStreamIndex;      // 0..7, or kTimeStreamIndex
  int data_type = 0;                        // 0 PCM, 4 video; the time stream ignores it
  bool raw_data = false;                    // PCM taken without frame synchronisation
  const decomsetupstruct* decom = nullptr;  // the stream's layout; copied by SetUp
  std::string setup_file_name;              // the DDbase file named in the archive header
  std::string archive_path;                 // where the archive is created
  // Bytes of records the archive collects before writing them out.
  std::size_t archive_buffer_size = kArkDefaultBufferSize;
};

class pcmstreamclass {
 public:
  // `irig` and `debug` belong to the run and must outlive the processor.
  pcmstreamclass(IrigTimeState& irig, const DebugSwitches& debug);
  // Finishes the archive (CloseArchive).
  ~pcmstreamclass();
  pcmstreamclass(const pcmstreamclass&) = delete;
  pcmstreamclass& operator=(const pcmstreamclass&) = delete;

  // Sets the stream up: kind and rawness, packet processor, and for PCM and video the
  // layout, the synchroniser and the archive (created anew). Failed, inactive, when the
  // kind is not PCM, video or time, there is no layout, the synchroniser refuses it or
  // its blocks would be too large; the reason says which. An archive that could not be
  // created leaves the stream set up (its notes say so; archive_ok() is false).
  Status SetUp(const PcmStreamSetup& setup);

  // The time window (times of year, both ends included): minor frames stamped outside
  // it are neither written nor counted as lost. None (the default): every frame.
  void SetWindow(std::optional<double> from, std::optional<double> to) {
    window_from_ = from;
    window_to_ = to;
  }
  // Seconds of two major frames: how long before a window the synchroniser is to start
  // so that it has locked by the window's first frame (0 without a bit rate).
  double RunInSeconds() const;

  // Takes one packet of the stream as the file reader holds it: the 24-byte header
  // followed by the body.
  void TakePacket(std::span<const std::uint8_t> packet);

  // Rewrites the archive's Start and Stop lines, writes what is buffered and closes it.
  // Harmless when there is no archive or it was closed already.
  void CloseArchive();

  // What the calls since the last drain have to say, in order.
  [[nodiscard]] Notes TakeNotes() { return notes_.Take(); }

  bool active() const { return active_; }
  int stream_index() const { return stream_index_; }
  int kind() const { return kind_; }
  bool raw() const { return raw_; }
  double frame_rate_theory() const { return frame_rate_theory_; }
  double frame_rate_actual() const { return frame_rate_actual_; }
  // Time of year of the last locked minor frame.
  double frame_time_stamp() const { return frame_time_stamp_; }
  int lock_state() const { return lock_state_; }
  std::string_view lock_state_name() const { return kLockStateNames[lock_state_]; }
  std::uint64_t frames_processed() const { return frames_processed_; }
  std::uint64_t lost_frames() const { return lost_frames_; }
  // Chunks (locked or not) stamped outside the time window, passed over.
  std::uint64_t frames_outside_window() const { return frames_outside_window_; }
  // Locked minor frames waiting for a record: at the end of a run, the frames of the
  // last incomplete record, which the archive (whole records only) does not get.
  std::uint64_t frames_not_written() const {
    return static_cast<std::uint64_t>(frames_in_block_);
  }
  // The lock timeline so far (PCM and video streams set up; nothing for the time
  // stream): locked frames' stamps, subframe IDs and the packets' time ranges. The
  // recording's range makes the stretches before and after the stream's data "no data".
  std::optional<LockTimelineResult> lock_timeline(std::optional<double> recording_from = {},
                                                  std::optional<double> recording_to = {}) const;
  int bits_per_frame() const { return bits_per_frame_; }
  double frame_time() const { return frame_time_; }
  double value_time() const { return value_time_; }
  int chunk_units() const { return chunk_units_; }

  // The archive: its path, records written, and whether it is whole so far (created,
  // no write failed). After CloseArchive, whether it was finished whole.
  const std::string& archive_path() const { return archive_path_; }
  std::int64_t records_written() const { return archive_.records_written(); }
  // The archive holds every record of the run (not cut short by a failed write).
  bool archive_ok() const { return archive_created_ && archive_.ok() && !archive_.cut_short(); }
  // The archive reached its final name: whole, or cut back to its whole records.
  bool archive_kept() const { return archive_created_ && archive_.ok(); }
  // Why the archive is incomplete; empty while it is whole.
  std::string archive_error() const;
  // Start and stop times of the blocks written so far.
  double start_time() const { return header_.StartTime; }
  double stop_time() const { return header_.StopTime; }

  const ch10pktprocessorclass* packet_processor() const { return processor_.get(); }

 private:
  // The failed setup with the notes still waiting put before its own.
  Status Refused(Status failed);
  Status Configure();
  void OpenArchive(const PcmStreamSetup& setup);
  // Decodes the secondary header and CSDW into the packet record; returns the payload
  // (the bytes after the CSDW that the data length claims and the packet holds).
  std::span<const std::uint8_t> SplitBody(std::span<const std::uint8_t> body);
  void HandleChunk(std::span<const std::uint16_t> chunk, double chunk_time);
  // Time of year of stream bit `bit`, from the chunk it was written in.
  double BitTime(std::int64_t bit) const;
  void WriteBlock();
  // Packed and unpacked PCM packets carry each minor frame in its own slot after an
  // intra-packet header: the 16-bit words of its data, from the packet's CSDW (raw
  // streams queue them as they are; synchronised ones take their serial bits).
  int PacketFrameWords(std::uint32_t csdw) const;

  IrigTimeState& irig_;
  const DebugSwitches& debug_;
  NoteList notes_;

  bool active_ = false;
  int stream_index_ = kTimeStreamIndex;
  int kind_ = kKindTime;
  bool raw_ = true;
  int frames_in_block_ = 0;
  std::unique_ptr<decomsetupstruct> setup_;  // own copy: edits elsewhere cannot reach a run
  std::unique_ptr<ch10pktprocessorclass> processor_;
  pcmframesyncclass sync_;
  ch10pktstruct record_;
  // The record being assembled: FramesPerInterrupt slots of five header words and the
  // frame's WordsPerFrame words; a locked frame goes to its slot at once.
  std::vector<std::uint16_t> framed_;

  int words_per_frame_ = 0;
  int frames_per_interrupt_ = 0;
  int chunk_units_ = 0;
  double frame_time_ = 0.0;
  double value_time_ = kDefaultValueTime;
  int bits_per_frame_ = 0;
  int unpacked_slots_ = 0;  // 16-bit slots of an unpacked minor frame
  double bit_rate_ = 0.0;
  double frame_rate_theory_ = 0.0;
  double frame_rate_actual_ = 0.0;
  double frame_time_stamp_ = 0.0;
  double previous_frame_time_stamp_ = 0.0;
  double block_first_frame_time_ = 0.0;
  int lock_state_ = kLockStateSearch;
  std::uint64_t frames_processed_ = 0;
  std::uint64_t lost_frames_ = 0;
  int sfid_index_ = -1;  // word of the subframe ID in a frame, -1 when none
  std::optional<LockTimeline> timeline_;

  // Where recent chunks start in the synchroniser's bit stream, and their times.
  struct ChunkMark {
    std::int64_t first_bit;
    double time;
  };
  std::deque<ChunkMark> marks_;

  ArkFile archive_;
  bool archive_created_ = false;
  bool archive_closed_ = false;
  std::string archive_path_;
  std::string archive_error_;
  arkheaderstruct header_;
  ArkFrameHeaderMaker header_words_;
  ArkLineOffsets offsets_;
  bool first_block_ = true;
  std::optional<double> window_from_;
  std::optional<double> window_to_;
  std::uint64_t frames_outside_window_ = 0;
};

}  // namespace tessel
