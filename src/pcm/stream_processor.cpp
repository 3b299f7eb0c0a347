#include "pcm/stream_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "ch10/byte_reader.h"
#include "ch10/data_types.h"
#include "ch10/diagnostics.h"
#include "support/format.h"

namespace tessel {

namespace {

// Bits of stream kept behind the synchroniser's read position for time stamps: a
// frame's first bit lies at most two frames before the end of its read.
constexpr std::int64_t kMarkFrames = 3;

}  // namespace

pcmstreamclass::pcmstreamclass(IrigTimeState& irig, const DebugSwitches& debug)
    : irig_(irig), debug_(debug) {}

pcmstreamclass::~pcmstreamclass() {
  active_ = false;
  CloseArchive();
}

Status pcmstreamclass::SetUp(const PcmStreamSetup& setup) {
  CloseArchive();
  active_ = false;
  stream_index_ = setup.stream_index;
  frames_outside_window_ = 0;
  first_block_ = true;
  archive_created_ = archive_closed_ = false;
  archive_path_.clear();
  archive_error_.clear();
  header_ = arkheaderstruct{};
  kind_ = stream_index_ >= 0 ? setup.data_type : kKindTime;
  switch (kind_) {
    case kKindPcm:
      raw_ = setup.raw_data;
      break;
    case kKindTime:
    case kKindVideo:
      raw_ = true;
      break;
    default:
      return Refused(Status::Failed(
          std::string(kInvalidStreamTypeText),
          {Note::Info(std::string(kInvalidStreamTypeText), stream_index_ + 1, true)}));
  }
  processor_ = std::make_unique<ch10pktprocessorclass>(stream_index_, kind_, irig_, debug_);
  processor_->SetKeepEntries(false);  // nothing of the run reads the entry table
  if (kind_ != kKindTime) {
    if (setup.decom == nullptr) {
      return Refused(Status::Failed(
          "no decom setup",
          {Note::Error("Stream " + std::to_string(stream_index_ + 1) + " has no decom setup", 1,
                       true)}));
    }
    setup_ = std::make_unique<decomsetupstruct>(*setup.decom);
    if (Status configured = Configure(); !configured) return Refused(std::move(configured));
    OpenArchive(setup);
  }
  active_ = true;
  return Status::Ok(notes_.Take());
}

Status pcmstreamclass::Refused(Status failed) {
  // What closing an earlier archive had to say comes first.
  Notes notes = notes_.Take();
  Append(notes, std::move(failed.notes));
  failed.notes = std::move(notes);
  return failed;
}

Status pcmstreamclass::Configure() {
  const decomsetupstruct& s = *setup_;
  frames_processed_ = lost_frames_ = 0;
  frames_in_block_ = 0;
  frame_time_stamp_ = previous_frame_time_stamp_ = 0.0;
  lock_state_ = kLockStateSearch;
  marks_.clear();

  if (!sync_.Setup(!raw_, s)) {
    return Status::Failed(FrameSyncRefusalText(sync_.layout()),
                          {FrameSyncRefusalNote(sync_.layout())});
  }
  const std::string stream = "Stream " + std::to_string(stream_index_ + 1) + ": ";
  if (s.FramesPerInterrupt < 1) {
    const std::string why = "frames per interrupt must be at least 1";
    return Status::Failed(why, {Note::Error(stream + why, 1, true)});
  }
  words_per_frame_ = sync_.words_per_frame();
  // The largest block an accepted setup can ask for: the operator sets at most 255
  // frames per interrupt of at most 16 383 words, and a validated setup stays within
  // one decom card interrupt (far less). A setup that failed validation (a damaged
  // DDbase file or TMATS) may ask for 32 767 frames, and the block buffers below would
  // then take gigabytes.
  constexpr std::int64_t kMaxBlockBytes =
      std::int64_t{255} * (kFrameSyncMaxChunkWords + kArkFrameHeaderWordCount) * 2;
  const std::int64_t block_bytes =
      std::int64_t{s.FramesPerInterrupt} * (words_per_frame_ + kArkFrameHeaderWordCount) * 2;
  if (block_bytes > kMaxBlockBytes) {
    const std::string why = "frames per interrupt " + std::to_string(s.FramesPerInterrupt) +
                            " of " + std::to_string(words_per_frame_) + " words need " +
                            std::to_string(block_bytes) + " bytes, more than the " +
                            std::to_string(kMaxBlockBytes) + " a block may hold";
    return Status::Failed(why, {Note::Error(stream + why, 1, true)});
  }
  frames_per_interrupt_ = s.FramesPerInterrupt;
  chunk_units_ = sync_.chunk_units();

  bit_rate_ = s.BitRate;
  // The sum of the word lengths the synchroniser checked (1 to 64 bits each, raw
  // streams included), so it cannot overflow.
  bits_per_frame_ = sync_.frame_bits();
  // Unpacked packets give every word one 16-bit slot per 16 bits or part of them.
  unpacked_slots_ = 0;
  for (int j = 0; j < words_per_frame_; ++j) {
    const int bits = std::max(0, s.WdArray[static_cast<std::size_t>(j)].iWdLen);
    unpacked_slots_ += std::max((bits + 15) / 16, 1);
  }
  const bool rated = bit_rate_ > 0.0 && bits_per_frame_ > 0;
  frame_rate_theory_ = rated ? bit_rate_ / bits_per_frame_ : 0.0;
  frame_time_ = bit_rate_ > 0.0 ? bits_per_frame_ / bit_rate_ : 0.0;
  frame_rate_actual_ = 0.0;
  value_time_ = ch10pktprocessorclass::ValueTimeFor(kind_, bit_rate_);

  sfid_index_ = -1;
  if (s.NumSubframes > 1 && s.SubFrameIdWord >= 1 && s.SubFrameIdWord <= words_per_frame_)
    sfid_index_ = s.SubFrameIdWord - 1;

  const std::size_t w = static_cast<std::size_t>(words_per_frame_);
  const std::size_t fpi = static_cast<std::size_t>(frames_per_interrupt_);
  framed_.assign(fpi * (w + kArkFrameHeaderWordCount), 0);
  LockTimelineSetup timeline;
  // A video stream's transport packets come at the encoder's varying rate, so a gap in
  // time between them is no lost data: its timeline counts no frames missing from time.
  timeline.frame_period = kind_ == kKindVideo ? 0.0 : frame_time_;
  if (sfid_index_ >= 0) {
    timeline.subframes = s.NumSubframes;
    timeline.sfid_first = s.FirstFrame;
    timeline.sfid_down = s.SubframeDirection == kSubframeDown;
  }
  timeline_.emplace(timeline);
  processor_->Init(chunk_units_, value_time_, frame_time_);
  // Synchronised streams take the serial bits of packed and unpacked frames only.
  processor_->SetSerialFrame(raw_ ? std::vector<int>{} : sync_.layout().word_bits);
  return Status::Ok();
}

void pcmstreamclass::OpenArchive(const PcmStreamSetup& setup) {
  archive_path_ = setup.archive_path;
  header_ = BuildArkHeader(*setup_, stream_index_, setup.setup_file_name, ArkTagNames());
  archive_ = ArkFile(setup.archive_buffer_size);
  // The Start and Stop lines carry the year the time packets give, when they give one.
  archive_.SetYearSource([&irig = irig_] {
    return irig.Year > 0 ? irig.Year : CurrentCalendarYear();
  });
  if (!archive_.Create(archive_path_)) {
    archive_error_ = archive_.error();
    notes_.Add(Note::Error(std::string(kArkOpenErrorText), 1, true));
    notes_.Add(Note::Error(archive_error_, 1));
    return;
  }
  archive_created_ = true;
  offsets_ = WriteArkHeader(archive_, header_);
  if (!offsets_.ok) notes_.Add(TakeArkWriteFailure(archive_));
}

void pcmstreamclass::CloseArchive() {
  if (!archive_created_ || archive_closed_) return;
  archive_closed_ = true;
  notes_.Add(TakeArkWriteFailure(archive_));
  // A failed write (disk full) ends the archive at its last whole record, with that
  // record's times, as an abort would.
  if (!archive_.ok() && offsets_.ok && archive_.EndAtLastWholeRecord()) {
    double last = 0.0;
    if (archive_.LastRecordTime(last)) {
      // The record's last frame time, added up as WriteBlock stamps its frames.
      for (int k = 1; k < frames_per_interrupt_ && frame_time_ > 0.0; ++k) last += frame_time_;
      header_.StopTime = last;
    } else {
      header_.StartTime = header_.StopTime = 0.0;
    }
  }
  if (archive_.ok())
    UpdateArkTimes(archive_, offsets_.start_line, header_.StartTime, offsets_.stop_line,
                   header_.StopTime);
  static_cast<void>(archive_.Close());  // a failure is noted just below
  notes_.Add(TakeArkWriteFailure(archive_));
}

std::string pcmstreamclass::archive_error() const {
  if (!archive_error_.empty()) return archive_error_;
  return archive_created_ ? archive_.error() : std::string();
}

int pcmstreamclass::PacketFrameWords(std::uint32_t csdw) const {
  // A frame's data without the filler up to the alignment: unpacked, 16-bit slots for
  // every 16 bits (or fewer) of each word; packed, the frame's bits in whole words.
  const PcmF1Csdw fields = DecodePcmF1Csdw(csdw);
  if (fields.UnpackedMode && !fields.PackedMode && !fields.ThroughputMode) return unpacked_slots_;
  return (std::max(bits_per_frame_, 1) + 15) / 16;
}

void pcmstreamclass::TakePacket(std::span<const std::uint8_t> packet) {
  if (!active_ || !DecodeHeader(packet, record_.Header)) return;
  const std::span<const std::uint8_t> body = packet.subspan(kCh10HeaderSize);
  const std::span<const std::uint8_t> payload = SplitBody(body);
  notes_.Add(DumpPacketTrailer(debug_, record_.Header, body, record_.Trailer));
  if (kind_ == kKindPcm) processor_->SetPacketFrameWords(PacketFrameWords(record_.Csdw));
  const std::size_t queued_before = processor_->Queued();
  processor_->Process(record_, payload);
  notes_.Add(processor_->TakeNotes());
  if (kind_ == kKindTime) return;
  if (timeline_) {
    // The packet's values span from its time stamp (its first value) on.
    const double from = irig_.InRecordedYear(RtcSeconds(record_.Header) + irig_.IrigTimeOffset);
    const double values = static_cast<double>(processor_->Queued() - queued_before);
    // Within a time window, only the part of the packet inside it.
    const double first = window_from_ ? std::max(from, *window_from_) : from;
    const double last = window_to_ ? std::min(from + values * value_time_, *window_to_)
                                   : from + values * value_time_;
    if (last >= first) timeline_->AddPacket(first, last);
  }

  // Each chunk is read where the packet processor queued it (no copy).
  for (std::span<const std::uint16_t> chunk = processor_->TakeChunk(); !chunk.empty();
       chunk = processor_->TakeChunk()) {
    ++frames_processed_;
    HandleChunk(chunk, processor_->ChunkTime());
    notes_.Add(
        DumpFramedBuffer(debug_, stream_index_, frame_time_stamp_, lock_state_name(), chunk));
    if (frames_in_block_ >= frames_per_interrupt_) {
      WriteBlock();
      frames_in_block_ = 0;
    }
  }
}

std::span<const std::uint8_t> pcmstreamclass::SplitBody(std::span<const std::uint8_t> body) {
  const ByteReader reader(body);
  const std::size_t csdw_offset = CsdwOffset(record_.Header);
  record_.SecondaryHeader = ch10secheaderstruct{};
  if (csdw_offset > 0) DecodeSecondaryHeader(body, record_.SecondaryHeader);
  record_.Csdw = 0;
  reader.U32(csdw_offset, record_.Csdw);
  // The payload is what the data length claims after the CSDW, as far as the packet
  // holds it: zeros in place of missing bytes would reach the archive as data.
  const std::size_t start = std::min(body.size(), csdw_offset + kCh10CsdwSize);
  const std::uint32_t data_length = record_.Header.DataLength;
  const std::size_t claimed = data_length > kCh10CsdwSize ? data_length - kCh10CsdwSize : 0;
  return body.subspan(start, std::min(claimed, body.size() - start));
}

double pcmstreamclass::BitTime(std::int64_t bit) const {
  if (marks_.empty()) return 0.0;
  auto it = std::find_if(marks_.rbegin(), marks_.rend(),
                         [bit](const ChunkMark& m) { return m.first_bit <= bit; });
  const ChunkMark& mark = it == marks_.rend() ? marks_.front() : *it;
  return mark.time + static_cast<double>(bit - mark.first_bit) / 16.0 * value_time_;
}

void pcmstreamclass::HandleChunk(std::span<const std::uint16_t> chunk, double chunk_time) {
  std::span<const std::uint16_t> frame;
  bool locked = true;
  double stamp = chunk_time;
  if (raw_) {
    frame = chunk.first(static_cast<std::size_t>(words_per_frame_));
  } else {
    marks_.push_back({static_cast<std::int64_t>(sync_.bits_written()), chunk_time});
    locked = sync_.Process(chunk);
    if (sync_.status() == FrameSyncStatus::kChunkRefused) marks_.pop_back();
    const std::int64_t keep_from =
        static_cast<std::int64_t>(sync_.bits_consumed()) - kMarkFrames * sync_.frame_bits();
    while (marks_.size() > 1 && marks_[1].first_bit <= keep_from) marks_.pop_front();
    if (locked) {
      frame = sync_.frame();
      stamp = BitTime(sync_.frame_first_bit());
    }
  }
  const double in_year = irig_.InRecordedYear(stamp);
  if ((window_from_ && in_year < *window_from_) || (window_to_ && in_year > *window_to_)) {
    ++frames_outside_window_;
    return;
  }
  if (!locked) {
    ++lost_frames_;
    lock_state_ = kLockStateSearch;
    return;
  }
  // The frame goes straight to its place in the record, after its five header words.
  std::copy(frame.begin(), frame.end(),
            framed_.begin() +
                static_cast<std::ptrdiff_t>(frames_in_block_) *
                    (words_per_frame_ + kArkFrameHeaderWordCount) +
                kArkFrameHeaderWordCount);
  stamp = in_year;
  previous_frame_time_stamp_ = frame_time_stamp_;
  frame_time_stamp_ = stamp;
  if (frames_in_block_ == 0) block_first_frame_time_ = stamp;
  const double d = std::fabs(frame_time_stamp_ - previous_frame_time_stamp_);
  frame_rate_actual_ = d == 0.0 ? 1000.0 : 1.0 / d;
  ++frames_in_block_;
  lock_state_ = kLockStateLock;
  if (timeline_) {
    const int subframe_id =
        sfid_index_ >= 0
            ? static_cast<int>((frame[static_cast<std::size_t>(sfid_index_)] & sync_.sfid_mask()) >>
                               sync_.sfid_shift())
            : kNoSubframeId;
    timeline_->AddLockedFrame(stamp, subframe_id);
  }
}

double pcmstreamclass::RunInSeconds() const {
  if (!setup_ || frame_time_ <= 0.0) return 0.0;
  return 2.0 * frame_time_ * std::max(setup_->NumSubframes, 1);
}

std::optional<LockTimelineResult> pcmstreamclass::lock_timeline(
    std::optional<double> recording_from, std::optional<double> recording_to) const {
  if (!timeline_) return std::nullopt;
  return timeline_->Result(recording_from, recording_to);
}

void pcmstreamclass::WriteBlock() {
  double t = block_first_frame_time_;
  const double block_time = t;
  if (first_block_) {
    header_.StartTime = header_.StopTime = t;
    first_block_ = false;
  }
  const std::size_t slice = static_cast<std::size_t>(words_per_frame_) + kArkFrameHeaderWordCount;
  for (int k = 0; k < frames_per_interrupt_; ++k) {
    std::uint16_t* out = framed_.data() + static_cast<std::size_t>(k) * slice;
    const std::uint16_t* frame = out + kArkFrameHeaderWordCount;
    int subframe_id = 0;
    if (sfid_index_ >= 0) {
      subframe_id = (frame[sfid_index_] & sync_.sfid_mask()) >> sync_.sfid_shift();
    }
    const double stamp = irig_.InRecordedYear(t);
    const auto words = header_words_.Words(subframe_id, stamp);
    std::copy(words.begin(), words.end(), out);
    header_.StopTime = stamp;
    notes_.Add(
        DumpDruxFrame(debug_, stream_index_, k, stamp, std::span<const std::uint16_t>(out, slice)));
    if (frame_time_ > 0.0) t += frame_time_;
  }
  const auto values = ArkDeviceValues(block_time, bit_rate_, kLockStateLock);
  if (archive_created_ && !WriteArkRecord(archive_, block_time, framed_, values))
    notes_.Add(TakeArkWriteFailure(archive_));
}

}  // namespace tessel
