#include "ch10/file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessel {

namespace {

// Gaps between consecutive packets of a row up to this many seconds are not shown.
constexpr double kMinimumInterval = 0.001;

static_assert(filereaderclass::kBlockSize >= kCh10HeaderSize + kCh10MaxBodySize,
              "a block holds the largest packet whose body is loaded");

}  // namespace

filereaderclass::filereaderclass() {
  Reset();
}

filereaderclass::~filereaderclass() {
  Close();
}

Status filereaderclass::Open(const std::string& file_name) {
  return Open(std::vector<std::string>{file_name}, 0);
}

Status filereaderclass::Open(const std::vector<std::string>& files, std::int64_t start) {
  open_ = false;
  end_info_ = RecordingEndInfo{};
  Close();
  if (!files.empty()) file_name_ = files.front();
  const Status opened = file_.Open(files);
  if (!opened.ok()) return opened;
  end_ = false;
  read_failed_ = false;
  Reset();
  if (setup_reader_) setup_reader_(file_name_);
  file_size_ = std::max<std::int64_t>(file_.Size(), 0);
  if (start < 0 || start > file_size_ || file_.Seek(SeekOrigin::Begin, start) < 0) {
    file_.Close();
    return Status::Failed("cannot start reading " + file_name_ + " at byte " +
                          std::to_string(start) + ": outside the recording");
  }
  if (!block_) block_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize);
  block_start_ = start;
  block_fill_ = 0;
  cursor_ = 0;
  damage_ = RecordingDamage{};
  skip_start_ = -1;
  skip_reason_ = nullptr;
  cut_start_ = -1;
  cut_length_ = 0;
  next_sequence_.assign(std::size_t{1} << 16, 0);
  open_ = true;
  return Status::Ok();
}

void filereaderclass::Close() {
  open_ = false;
  file_.Close();
  file_name_.clear();
  packet_ = {};
  block_start_ = 0;
  block_fill_ = 0;
  cursor_ = 0;
}

void filereaderclass::Reset() {
  statistics_ = {};
  packets_read_ = 0;
  bytes_processed_ = 0;
  previous_length_ = 0;
  percent_processed_ = 0.0;
  header_ = {};
  packet_ = {};
}

bool filereaderclass::NextPacket(std::uint32_t& packet_length, int& kind) {
  if (!open_) {
    end_ = true;
    return true;
  }
  if (!ReadOnePacket()) {
    Close();
    end_ = true;
    return true;
  }
  end_ = false;
  ++packets_read_;
  bytes_processed_ += previous_length_;
  previous_length_ = header_.PacketLength;
  // Skipped bytes count as passed, so the percentage of a damaged recording still
  // reaches its end.
  percent_processed_ =
      file_size_ > 0 ? std::clamp(static_cast<double>(bytes_processed_ + damage_.bytes_skipped) /
                                      static_cast<double>(file_size_) * 100.0,
                                  0.0, 100.0)
                     : 0.0;
  UpdateStatistics();
  packet_length = header_.PacketLength;
  kind = DataTypeKind(header_.DataType);
  return false;
}

bool filereaderclass::Stop(RecordingEnd reason, std::int64_t offset, std::uint32_t packet_length) {
  end_info_.reason = read_failed_ ? RecordingEnd::ReadFailed : reason;
  end_info_.offset = offset;
  end_info_.packet_length = packet_length;
  return false;
}

bool filereaderclass::ReadOnePacket() {
  packet_ = {};
  for (;;) {
    const std::int64_t start = Position();
    if (!EnsureAvailable(kCh10HeaderSize)) {
      if (cut_start_ >= 0) {
        // Nothing good after a header whose packet runs past the end of the file: that
        // packet is the truncated last one.
        EndSkippedRange(cut_start_);
        damage_.truncated_offset = cut_start_;
        damage_.truncated_bytes = std::max(file_size_, Position()) - cut_start_;
        return Stop(RecordingEnd::PacketCut, cut_start_, cut_length_);
      }
      if (skip_start_ >= 0) {
        // The bytes after the last sync pattern of a skipped range belong to it.
        cursor_ = block_fill_;
        EndSkippedRange(Position());
        return Stop(RecordingEnd::Complete, Position());
      }
      const std::size_t tail = block_fill_ - cursor_;
      if (tail == 0) return Stop(RecordingEnd::Complete, start);
      damage_.truncated_offset = start;
      damage_.truncated_bytes = static_cast<std::int64_t>(tail);
      return Stop(RecordingEnd::HeaderCut, start);
    }
    DecodeHeader(std::span<const std::uint8_t>(block_.get() + cursor_, kCh10HeaderSize), header_);
    const char* fault = HeaderFault(header_);
    const std::uint32_t length = header_.PacketLength;
    if (fault == nullptr && DataTypeBodyRead(header_.DataType) &&
        length - kCh10HeaderSize > kCh10MaxBodySize) {
      fault = kSkipPacketTooLarge;
    }
    if (fault == nullptr) {
      if (start + std::int64_t{length} <= file_size_) {
        EndSkippedRange(start);
        cut_start_ = -1;
        return TakePacket(start);
      }
      // A good header whose packet runs past the end of the file: damage when a good
      // header follows, else the truncated last packet.
      if (cut_start_ < 0) {
        cut_start_ = start;
        cut_length_ = length;
      }
      fault = kSkipImpossibleLengths;
    } else if (skip_start_ < 0 && fault == kSkipBadHeaderChecksum) {
      ++damage_.bad_header_checksums;
    }
    if (skip_start_ < 0) {
      skip_start_ = start;
      skip_reason_ = fault;
    }
    FindNextSync();
  }
}

bool filereaderclass::TakePacket(std::int64_t start) {
  const std::uint32_t length = header_.PacketLength;
  if (DataTypeBodyRead(header_.DataType)) {
    if (!EnsureAvailable(length)) return Stop(RecordingEnd::PacketCut, start, length);
    packet_ = std::span<const std::uint8_t>(block_.get() + cursor_, length);
    cursor_ += length;
  } else {
    // Other types: the header stays where it is in the block (skipping never writes
    // into the block), the body is passed over.
    packet_ = std::span<const std::uint8_t>(block_.get() + cursor_, kCh10HeaderSize);
    cursor_ += kCh10HeaderSize;
    if (!Skip(length - kCh10HeaderSize)) return Stop(RecordingEnd::PacketCut, start, length);
  }
  CheckPacket();
  return true;
}

bool filereaderclass::FindNextSync() {
  // The sync pattern 0xEB25 is stored little-endian: 0x25 then 0xEB.
  std::size_t from = cursor_ + 1;
  for (;;) {
    const std::uint8_t* base = block_.get();
    while (from + 1 < block_fill_) {
      const void* hit = std::memchr(base + from, 0x25, block_fill_ - 1 - from);
      if (hit == nullptr) {
        from = block_fill_ - 1;
        break;
      }
      const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
      if (base[at + 1] == 0xEB) {
        cursor_ = at;
        return true;
      }
      from = at + 1;
    }
    // None in the block: keep its last byte, which may begin a sync pattern, and read on.
    cursor_ = std::min(from, block_fill_);
    if (!EnsureAvailable(block_fill_ - cursor_ + 1)) {
      cursor_ = block_fill_;
      return false;
    }
    from = cursor_;
  }
}

void filereaderclass::EndSkippedRange(std::int64_t offset) {
  if (skip_start_ < 0) return;
  if (offset > skip_start_) {
    const std::int64_t bytes = offset - skip_start_;
    ++damage_.skipped_places;
    damage_.bytes_skipped += bytes;
    if (damage_.skipped.size() < kMaxListedSkippedRanges) {
      damage_.skipped.push_back({skip_start_, bytes, skip_reason_});
    }
  }
  skip_start_ = -1;
  skip_reason_ = nullptr;
}

void filereaderclass::CheckPacket() {
  if (packet_.size() > kCh10HeaderSize && ChecksumSize(header_) > 0) {
    const std::span<const std::uint8_t> body = packet_.subspan(kCh10HeaderSize);
    if (DataChecksum(header_, body) != StoredDataChecksum(header_, body)) {
      ++damage_.bad_data_checksums;
    }
  }
  std::uint16_t& next = next_sequence_[header_.ChannelId];
  const std::uint8_t sequence = header_.SequenceNumber;
  if (next != 0 && sequence != next - 1) {
    const std::int32_t channel = header_.ChannelId;
    auto& gaps = damage_.sequence_gaps;
    auto at = std::lower_bound(
        gaps.begin(), gaps.end(), channel,
        [](const ChannelSequenceGaps& g, std::int32_t c) { return g.channel < c; });
    if (at == gaps.end() || at->channel != channel) at = gaps.insert(at, {channel, 0, 0});
    ++at->gaps;
    at->packets_missing += static_cast<std::uint8_t>(sequence - (next - 1));
  }
  next = static_cast<std::uint16_t>(((sequence + 1) & 0xFF) + 1);
}

bool filereaderclass::EnsureAvailable(std::size_t count) {
  if (block_fill_ - cursor_ >= count) return true;
  if (count > kBlockSize) return false;
  // Move the unread tail to the start of the block, then fill the rest from the file.
  const std::size_t unread = block_fill_ - cursor_;
  if (unread > 0) std::memmove(block_.get(), block_.get() + cursor_, unread);
  block_start_ += static_cast<std::int64_t>(cursor_);
  cursor_ = 0;
  block_fill_ = unread;
  while (block_fill_ < count) {
    const std::int64_t got = file_.Read(block_.get() + block_fill_, kBlockSize - block_fill_);
    if (got < 0) read_failed_ = true;
    if (got <= 0) break;
    block_fill_ += static_cast<std::size_t>(got);
  }
  return block_fill_ >= count;
}

bool filereaderclass::Skip(std::uint64_t count) {
  const std::size_t unread = block_fill_ - cursor_;
  if (count <= unread) {
    cursor_ += static_cast<std::size_t>(count);
    return true;
  }
  // Beyond the block: move the file position instead of reading the bytes. A packet
  // that ends beyond the end of the file is a truncated last packet.
  const std::int64_t target =
      block_start_ + static_cast<std::int64_t>(cursor_) + static_cast<std::int64_t>(count);
  if (target > file_size_ && target > file_.Size()) return false;
  if (file_.Seek(SeekOrigin::Begin, target) < 0) {
    read_failed_ = true;
    return false;
  }
  block_start_ = target;
  block_fill_ = 0;
  cursor_ = 0;
  return true;
}

void filereaderclass::UpdateStatistics() {
  const std::uint8_t type = header_.DataType;
  ch10typestatstruct& row = statistics_[static_cast<std::size_t>(DataTypeRow(type))];
  row.Count += 1;
  row.ChannelId = header_.ChannelId;
  if (!DataTypeBodyRead(type)) return;
  const double t = RtcSeconds(header_);
  // The interval is a gap between two packets of the row: none for the first one.
  if (row.Count > 1) {
    const double d = t - row.LastTime;
    if (d > kMinimumInterval) row.Interval = d;
  }
  row.LastTime = t;
}

}  // namespace tessel
