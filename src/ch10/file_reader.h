// Walks a Chapter 10 recording packet by packet for the conversion run.
//
// For each packet the reader decodes the 24-byte header, loads the body of the data
// types the program decodes or needs (setup record, PCM, time, video; see
// data_types.h) and passes over the body of every other type, classifies the packet
// into its kind code and keeps per-data-type statistics, the packet count and the
// percentage of the file processed for the progress display. It never interprets a
// payload.
//
// The file is read in large blocks; a packet is handed out as a view into the block
// (header followed by body), so loaded bodies are not copied and skipped bodies are
// never read when they extend beyond the block (the file position is moved instead).
// Offsets are 64-bit throughout.
//
// Damage does not end the walk. Every header is checked (HeaderFault: sync pattern,
// header checksum, lengths; and the packet must lie within the file, and a loaded body
// be at most kCh10MaxBodySize); where one fails, the reader searches forward from the
// byte after it for the next sync pattern whose header passes, and goes on from there.
// The search scans for the sync bytes block by block, always moves forward, and may
// find a header inside the span the failed one claimed. The bytes passed over are a
// skipped range with the reason of the first header that failed. Loaded packets whose
// data checksum fails, and per channel the gaps in the sequence numbers, are counted;
// those packets are handed out as they are. Damage() gives all of it.
//
// The walk ends at the end of the file, at a packet that the file does not hold whole
// (a truncated last packet: a header that passes but whose packet runs past the end
// of the file with no good header after it), or when the file cannot be read on;
// End() says which and where.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ch10/data_types.h"
#include "ch10/packet.h"
#include "ch10/recording_damage.h"
#include "ch10/recording_files.h"
#include "support/files.h"
#include "support/notes.h"

namespace tessel {

// Why a walk of a recording stopped.
enum class RecordingEnd {
  NotOpened,       // the recording could not be opened
  Complete,        // the last packet ends exactly at the end of the file
  HeaderCut,       // the file ends inside a packet header
  PacketCut,       // the file ends inside a packet
  ReadFailed,      // the file could not be read on
  Stopped,         // the walker asked to stop
};

struct RecordingEndInfo {
  RecordingEnd reason = RecordingEnd::NotOpened;
  // Where the walk stopped: after the last packet read, at the cut header or packet,
  // or the end of the file when a skipped range ran up to it.
  std::int64_t offset = 0;
  std::uint32_t packet_length = 0;  // the length the packet there gives (when known)
};

// Statistics of one row of the data type table.
struct ch10typestatstruct {
  std::int64_t Count = 0;       // packets of this row seen
  std::uint32_t ChannelId = 0;  // channel ID of the last packet of this row
  double LastTime = 0.0;        // RTC seconds of the last packet (body-read types only)
  double Interval = 0.0;        // last gap above 0.001 s between consecutive packets, seconds
};

class filereaderclass {
 public:
  // Re-reads the recording's setup record (TMATS) when a recording is opened; given
  // the recording's path.
  using SetupRecordReader = std::function<void(const std::string& path)>;

  // Size of the blocks the file is read in.
  static constexpr std::size_t kBlockSize = std::size_t{4} << 20;

  filereaderclass();
  ~filereaderclass();
  filereaderclass(const filereaderclass&) = delete;
  filereaderclass& operator=(const filereaderclass&) = delete;

  // Installs what Open calls to re-read the setup record (none by default).
  void SetSetupRecordReader(SetupRecordReader reader) { setup_reader_ = std::move(reader); }

  // Opens the recording; refused with "cannot open <path>: <reason>" when it does not
  // exist, is a directory or cannot be opened. Closes any open file, clears the end
  // flag and the end, resets the statistics, re-reads the setup record and takes the
  // file's size.
  [[nodiscard]] Status Open(const std::string& file_name);
  // Opens a recording stored in several files, walked in the order given as one byte
  // stream (recording_files.h), from byte `start` of the whole on (a header found by a
  // seek; 0: the beginning). The setup record is re-read from the first file. Refused
  // as RecordingFiles::Open refuses, or when `start` lies outside the recording.
  [[nodiscard]] Status Open(const std::vector<std::string>& files, std::int64_t start = 0);
  // Closes the file and forgets its name.
  void Close();
  // Zeroes the statistics, the packet count, bytes and percent processed, and forgets
  // the current packet. The file size, the file position and the damage found are
  // kept.
  void Reset();

  // Reads the next packet. True means there is none: the file is not open, ended, or
  // the packet could not be read (the file has then been closed; End() says why). False
  // means a packet was read: its length and kind are set and Packet() holds it.
  bool NextPacket(std::uint32_t& packet_length, int& kind);
  // Where and why the walk ended; NotOpened until the walk of an opened file ended.
  const RecordingEndInfo& End() const { return end_info_; }
  // What the walk found damaged so far (skipped ranges are listed once they end).
  const RecordingDamage& Damage() const { return damage_; }
  // The notes of the calls since the last drain.
  [[nodiscard]] Notes TakeNotes() { return notes_.Take(); }

  // The packet last returned: its header followed by its body for body-read types,
  // its header alone for the others. Valid until the next NextPacket, Reset or Close.
  std::span<const std::uint8_t> Packet() const { return packet_; }
  // The decoded header of the packet last returned.
  const ch10pktheaderstruct& Header() const { return header_; }

  bool IsOpen() const { return open_; }
  // True when the last call found no further packet.
  bool AtEnd() const { return end_; }
  const std::array<ch10typestatstruct, kStatisticsRows>& Statistics() const { return statistics_; }
  std::int64_t PacketsRead() const { return packets_read_; }
  const std::string& FileName() const { return file_name_; }
  // The files of the recording and where each starts in the whole.
  const std::vector<RecordingPart>& Parts() const { return file_.parts(); }
  // Bytes read from the files since Open.
  std::int64_t BytesRead() const { return file_.bytes_read(); }
  std::int64_t FileSize() const { return file_size_; }
  // Summed lengths of the packets returned before the current one.
  std::int64_t BytesProcessed() const { return bytes_processed_; }
  // Bytes processed and skipped as a percentage of the file size, 0 to 100.
  double PercentProcessed() const { return percent_processed_; }

 private:
  // Reads one packet into the block, searching past damage; false at the end or on a
  // failure, with the end set.
  bool ReadOnePacket();
  // Hands out the packet whose good header is at the cursor (file offset `start`).
  bool TakePacket(std::int64_t start);
  // Moves the cursor to the next sync pattern after the byte at the cursor; false (the
  // cursor at the end of what the file holds) when there is none.
  bool FindNextSync();
  // Ends the open skipped range (if any) at `offset`.
  void EndSkippedRange(std::int64_t offset);
  // Counts the data checksum of the loaded packet and its channel's sequence number.
  void CheckPacket();
  std::int64_t Position() const { return block_start_ + static_cast<std::int64_t>(cursor_); }
  // Ends the walk at `offset` for `reason`.
  bool Stop(RecordingEnd reason, std::int64_t offset, std::uint32_t packet_length = 0);
  // Makes at least `count` unread bytes available at the cursor; false when the file
  // does not hold them.
  bool EnsureAvailable(std::size_t count);
  // Moves past `count` bytes from the cursor; false when the file ends before them.
  bool Skip(std::uint64_t count);
  void UpdateStatistics();

  bool open_ = false;
  bool end_ = false;
  std::array<ch10typestatstruct, kStatisticsRows> statistics_{};
  std::int64_t packets_read_ = 0;
  std::string file_name_;
  std::int64_t file_size_ = 0;
  std::int64_t bytes_processed_ = 0;
  std::uint32_t previous_length_ = 0;  // length of the packet last returned
  double percent_processed_ = 0.0;

  RecordingFiles file_;
  bool read_failed_ = false;  // the last read of the file failed (not its end)
  RecordingEndInfo end_info_;
  NoteList notes_;
  SetupRecordReader setup_reader_;
  RecordingDamage damage_;
  // The skipped range being searched through: its start (-1: none) and reason.
  std::int64_t skip_start_ = -1;
  const char* skip_reason_ = nullptr;
  // Within it, the first header that passed but whose packet runs past the end of the
  // file (-1: none): a truncated last packet when no good header follows.
  std::int64_t cut_start_ = -1;
  std::uint32_t cut_length_ = 0;
  // Per channel ID the last sequence number + 1 (0: no packet yet), allocated at Open.
  std::vector<std::uint16_t> next_sequence_;
  // Bytes of the file from block_start_; kBlockSize bytes, never zero-filled (only the
  // bytes read from the file are ever looked at), allocated at the first Open.
  std::unique_ptr<std::uint8_t[]> block_;
  std::int64_t block_start_ = 0;  // file offset of block_[0]
  std::size_t block_fill_ = 0;    // valid bytes in block_
  std::size_t cursor_ = 0;        // next unread byte in block_
  ch10pktheaderstruct header_{};
  std::span<const std::uint8_t> packet_;
};

}  // namespace tessel
