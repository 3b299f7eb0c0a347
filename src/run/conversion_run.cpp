#include "run/conversion_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "ch10/data_types.h"
#include "ch10/diagnostics.h"
#include "ch10/file_reader.h"
#include "ch10/time_lookahead.h"
#include "ch10/time_seek.h"
#include "pcm/archive.h"
#include "pcm/stream_processor.h"
#include "run/stream_dispatch.h"
#include "support/clock.h"
#include "support/files.h"
#include "support/format.h"
#include "support/operator.h"
#include "tmats/tmats_vocabulary.h"

namespace tessel {

namespace {

const std::string kNone = "-----";
constexpr const char* kCrLf = "\r\n";

std::string SetupSource(std::int32_t from_user) {
  return from_user != 0 ? "USER DEFINED SETUP INFO" : "CH10 TMATS INFO";
}

// A time window starts this much (besides the synchronisers' run-in) before its first
// frame and ends as much after its last, seconds.
constexpr double kWindowMargin = 1.0;
// Bytes at the end of a recording searched for its last packet.
constexpr std::int64_t kWindowTailSearch = std::int64_t{4} << 20;
constexpr double kRtcTicksPerSecond = 10'000'000.0;

// Time stream, then stream i: where Dispatch sends a packet.
constexpr int kTimeTarget = kMaxStreams;

}  // namespace

bool ConversionSummary::converted() const {
  if (!got_time) return false;
  for (const StreamOutcome& s : streams) {
    if (s.records > 0 && s.archive_ok) return true;
  }
  return false;
}

const char* ConversionStatusName(ConversionStatus status) {
  switch (status) {
    case ConversionStatus::Complete:
      return "complete";
    case ConversionStatus::Partial:
      return "partial";
    case ConversionStatus::Aborted:
      return "aborted";
    case ConversionStatus::Failed:
      return "failed";
  }
  return "failed";
}

bool NormalRecordingEnd(RecordingEnd reason) {
  return reason == RecordingEnd::Complete || reason == RecordingEnd::HeaderCut ||
         reason == RecordingEnd::PacketCut;
}

ConversionStatus ConversionSummary::status() const {
  if (!converted()) return ConversionStatus::Failed;
  if (aborted) return ConversionStatus::Aborted;
  if (!NormalRecordingEnd(end.reason) || damage.bytes_skipped > 0) {
    return ConversionStatus::Partial;
  }
  for (const StreamOutcome& s : streams) {
    if (!s.archive.empty() && !s.archive_ok) return ConversionStatus::Partial;
  }
  return ConversionStatus::Complete;
}

std::string ConversionSummary::NothingConvertedReason() const {
  if (converted()) return {};
  if (!window_problem.empty()) return window_problem;
  if (streams.empty()) return "no stream was set up";
  if (!got_time) {
    return aborted ? "stopped before the first time packet"
                   : "no time packet in the recording, so no PCM or video data was taken";
  }
  std::string reasons;
  for (const StreamOutcome& s : streams) {
    std::string why;
    if (!s.active) {
      why = s.error.empty() ? "not set up" : s.error;
    } else if (s.frames == 0) {
      why = "no data of the channel after the first time packet";
    } else if (s.records == 0) {
      why = "no minor frame locked (" + std::to_string(s.lost) +
            " lost): check the frame sync pattern and the word layout";
    } else if (!s.archive_ok) {
      why = s.error.empty() ? "the archive is incomplete" : s.error;
    }
    if (why.empty()) continue;
    if (!reasons.empty()) reasons += "; ";
    reasons += "stream " + std::to_string(s.index + 1) + " (channel " + std::to_string(s.channel) +
               "): " + why;
  }
  return reasons.empty() ? "no archive record was written" : reasons;
}

std::vector<std::string> ConversionSummary::IncompleteArchives() const {
  std::vector<std::string> paths;
  for (const StreamOutcome& s : streams) {
    if (!s.archive.empty() && !s.archive_ok) paths.push_back(s.archive);
  }
  return paths;
}

ConversionRun::ConversionRun(RunState& state) : state_(state) {
  display_.channel_grid[0] = {"", "Pkt Cnt", "Ch ID", "TOY", "Dt"};
  for (int r = 0; r < kStatisticsRows; ++r)
    display_.channel_grid[static_cast<std::size_t>(r) + 1][0] = std::string(StatisticsRowLabel(r));
  display_.stream_grid[0] = {"Stream",     "Fr Rate (theory)",     "Fr Rate (actual)", "Frame Time",
                             "Lock State", "Num Frames Processed", "Num Lost Frames"};
  for (int i = 0; i < kMaxStreams; ++i)
    display_.stream_grid[static_cast<std::size_t>(i) + 1][0] = FixedText(2, 0, i + 1);
  display_.caption = "PROCESSING CH10 File -> " + FileTitle(state_.Ch10FileName);
}

std::unique_ptr<ConversionRun> ConversionRun::Open(RunState& state) {
  std::unique_ptr<ConversionRun> run(new ConversionRun(state));
  run->OpenInputsAndOutputs();
  run->Refresh({});
  return run;
}

void ConversionRun::OpenInputsAndOutputs() {
  // A run's time is its own: nothing of an earlier run's time packets may reach it.
  state_.irig.Reset();
  reader_ = std::make_unique<filereaderclass>();
  // A reader that cannot open the file ends the loop at its first read; the summary's
  // end then says the recording was not opened.
  static_cast<void>(reader_->Open(state_.RecordingFiles()));

  const streamconfiginfostruct& config = state_.config();
  const int count = std::clamp(config.NumStreams, 0, kMaxStreams);
  dispatch_ = std::make_unique<StreamDispatcher>(DispatchWorkers(state_.threads, count),
                                                 state_.debug);
  for (int i = 0; i < count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    PcmStreamSetup setup;
    setup.stream_index = i;
    setup.data_type = config.Streams[k].DataType;
    setup.raw_data = config.Streams[k].RawData != 0;
    setup.decom = &config.PcmSetups[k].DecomSetup;
    setup.setup_file_name = config.PcmSetups[k].DecomSetupFileName;
    setup.archive_path = ArkFileName(state_.ProjectDirectory, state_.ProjectTitle, i);
    auto stream = std::make_unique<pcmstreamclass>(dispatch_->StreamTime(i), state_.debug);
    const Status set_up = stream->SetUp(setup);
    state_.op().Report(set_up.notes);
    setup_errors_.push_back(set_up.reason);
    streams_.push_back(std::move(stream));
  }
  std::vector<pcmstreamclass*> streams;
  for (const auto& s : streams_) streams.push_back(s.get());
  dispatch_->Start(std::move(streams));
  time_stream_ = std::make_unique<pcmstreamclass>(state_.irig, state_.debug);
  // The time stream takes no layout and no archive: nothing of it can fail.
  state_.op().Report(time_stream_->SetUp(PcmStreamSetup{}).notes);
  SetUpTime();
  SetUpWindow();
}

void ConversionRun::SetUpTime() {
  std::optional<std::int32_t> preferred;
  if (!state_.tmats.r.fallback) {
    for (const rgroupstruct& channel : state_.tmats.r.channels) {
      if (channel.ChannelDataType == kTmatsChannelTime) {
        preferred = channel.TrackNumChannelId;
        break;
      }
    }
  }
  time_source_ = std::make_unique<TimeSource>(preferred);
  if (!reader_->IsOpen()) return;
  const std::optional<TimePacketAhead> ahead =
      FindFirstTimePacket(state_.Ch10FileName, preferred, state_.time_lookahead);
  if (!ahead) return;
  time_source_->SetChannel(ahead->header.ChannelId);
  // Its offset times every packet before it; the walk takes it again in its place.
  time_stream_->TakePacket(ahead->packet);
  state_.op().Report(time_stream_->TakeNotes());
  got_time_ = true;
}

void ConversionRun::SetUpWindow() {
  if (state_.window.empty_request() || !reader_->IsOpen()) return;
  summary_.windowed = true;
  summary_.start_method = "start";
  if (!got_time_) {
    summary_.window_problem = "no time packet in the recording, so no time window can be found";
    reader_->Close();
    return;
  }
  const IrigTimeState& irig = state_.irig;
  const ResolvedWindow window = ResolveWindow(state_.window, irig.IrigTime);
  summary_.window_from = window.from;
  summary_.window_to = window.to;
  RecordingFiles files;
  if (!files.Open(state_.RecordingFiles()).ok()) return;
  const auto time_of = [&irig](const ch10pktheaderstruct& header) {
    return irig.InRecordedYear(RtcSeconds(header) + irig.IrigTimeOffset);
  };
  const std::optional<HeaderAt> first = FindFirstDataHeader(files, kWindowTailSearch);
  const std::optional<HeaderAt> last = FindLastHeader(files, kWindowTailSearch);
  if (first && last) {
    summary_.window_problem = WindowProblem(window, time_of(first->header), time_of(last->header));
  }
  if (!summary_.window_problem.empty()) {
    reader_->Close();
    return;
  }
  double run_in = 0.0;
  for (const auto& stream : streams_) run_in = std::max(run_in, stream->RunInSeconds());
  for (const auto& stream : streams_) stream->SetWindow(window.from, window.to);
  if (window.to) window_stop_ = *window.to + run_in + kWindowMargin;
  seek_bytes_read_ = files.bytes_read();
  // Start the run-in and a margin ahead of the window: the recorder writes each
  // channel's packets in time order, but channels' packets interleave loosely.
  const double from_rtc =
      window.from ? *window.from - run_in - kWindowMargin - irig.IrigTimeOffset : 0.0;
  if (window.from && first && from_rtc > RtcSeconds(first->header)) {
    const auto target = static_cast<std::uint64_t>(std::llround(from_rtc * kRtcTicksPerSecond));
    TimeSeekResult seek = SeekTime(files, target);
    state_.op().Report(std::move(seek.notes));
    seek_bytes_read_ += seek.bytes_read;
    if (seek.offset > 0 && reader_->Open(state_.RecordingFiles(), seek.offset).ok()) {
      summary_.start_offset = seek.offset;
      summary_.start_method = seek.method == SeekMethod::Index ? "index" : "bisection";
    }
  }
  state_.op().Message("TIME WINDOW " + (window.from ? TimeOfYearText(*window.from) : "(start)") +
                          " TO " + (window.to ? TimeOfYearText(*window.to) : "(end)") +
                          ": READING FROM BYTE " + std::to_string(summary_.start_offset) + " (" +
                          summary_.start_method + ")",
                      0);
}

bool ConversionRun::PastWindow(const ch10pktheaderstruct& header) const {
  return window_stop_ &&
         state_.irig.InRecordedYear(RtcSeconds(header) + state_.irig.IrigTimeOffset) >
             *window_stop_;
}

ConversionRun::~ConversionRun() {
  Finish();
}

void ConversionRun::RequestAbort() {
  abort_requested_ = true;
  display_.abort_visible = false;
}

void ConversionRun::Run(const Progress& progress) {
  if (running_ || finished_) return;
  running_ = true;
  Loop(progress);
  running_ = false;
}

void ConversionRun::Loop(const Progress& progress) {
  const double started = state_.op().ClockNow();
  int counter = 0;
  std::optional<double> previous_rtc;  // of the packet before, for the time packets' check
  std::uint32_t length = 0;
  int kind = 0;
  // Where the packet after the last one read starts.
  std::int64_t offset = summary_.start_offset;
  for (;;) {
    if (++counter == kRefreshPackets) counter = 0;
    if (abort_requested_) break;
    if (reader_->NextPacket(length, kind)) {
      Report(reader_->TakeNotes());
      break;
    }
    offset += length;
    if (counter == 0) Refresh(progress);
    if (reader_->Damage().skipped.size() != skipped_times_.size()) NoteSkippedRanges();

    const ch10pktheaderstruct& header = reader_->Header();
    if (PastWindow(header)) {
      summary_.window_ended = true;
      break;
    }
    int target = -1;
    if (kind == kKindTime) {
      target = kTimeTarget;
    } else if (kind == kKindPcm || kind == kKindVideo) {
      for (std::size_t i = 0; i < streams_.size(); ++i) {
        if (state_.config().Streams[i].ChannelId == header.ChannelId) {
          target = static_cast<int>(i);
          break;
        }
      }
    } else if (kind == kKindNotHandled && header.DataType == kDataTypeSetupRecord) {
      Report(DumpPacketHeader(state_.debug, header));
    }
    const std::optional<double> neighbour_rtc = previous_rtc;
    previous_rtc = RtcSeconds(header);
    if (target < 0) continue;

    if (target == kTimeTarget) {
      const TimePacketUse use = time_source_->Judge(reader_->Packet(), header, neighbour_rtc,
                                                    offset - static_cast<std::int64_t>(length));
      Report(time_source_->TakeNotes());
      if (use != TimePacketUse::Use) continue;
      got_time_ = true;
      time_stream_->TakePacket(reader_->Packet());
      Report(time_stream_->TakeNotes());
    } else if (got_time_) {
      // The stream's thread converts it; its lines come out in packet order (Report).
      dispatch_->Dispatch(target, reader_->Packet(), header, state_.irig);
      if (dispatch_->notes_waiting()) ReportStreams();
    } else {
      ++summary_.packets_before_time;
    }
    if (got_time_) {
      last_time_ = state_.irig.InRecordedYear(*previous_rtc + state_.irig.IrigTimeOffset);
      if (!first_time_) first_time_ = last_time_;
      if (skipped_waiting_ != skipped_times_.size()) NoteTimeAfterSkippedRanges();
    }
  }
  // Every stream has taken its packets: from here on the streams are read in this thread.
  ReportStreams();
  dispatch_->SetTime(state_.irig);
  summary_.aborted = abort_requested_;
  summary_.got_time = got_time_;
  if (got_time_ && summary_.packets_before_time > 0) {
    state_.op().Message("PACKETS BEFORE THE FIRST TIME PACKET NOT CONVERTED: " +
                            std::to_string(summary_.packets_before_time),
                        255);
  }
  summary_.file_size = reader_->FileSize();
  if (abort_requested_) {
    summary_.end.reason = RecordingEnd::Stopped;
    summary_.end.offset = offset;
  } else if (summary_.window_ended || !summary_.window_problem.empty()) {
    // The walk read what the window needs: the recording's end is not in question.
    summary_.end.reason = RecordingEnd::Complete;
    summary_.end.offset = offset;
  } else {
    summary_.end = reader_->End();
  }
  summary_.damage = reader_->Damage();
  summary_.bytes_read = reader_->BytesRead() + seek_bytes_read_;
  if (!summary_.window_problem.empty()) state_.op().Error(summary_.window_problem, 255);
  // The skipped ranges, checksums and sequence gaps reach the log with the quality
  // record's lines below, each range with the times around it.
  if (summary_.end.reason != RecordingEnd::Complete) {
    state_.op().Message("RECORDING NOT READ TO ITS END: " + RecordingEndText(summary_.end), 255);
  }
  display_.abort_visible = false;
  display_.complete = summary_.end.reason == RecordingEnd::Complete;
  Refresh(progress);
  summary_.quality = MakeQuality();
  WriteSummary(started);
  for (const QualityLogLine& line : QualityLogLines(*summary_.quality))
    state_.op().Message(line.text, line.code);
  if (got_time_) {
    state_.op().BeepDone();
  } else if (summary_.window_problem.empty()) {
    state_.op().Error("NEVER GOT A TIME PACKET..DATA NOT PROCESSED", 255);
  }
}

void ConversionRun::Report(Notes notes) {
  if (notes.empty()) return;
  ReportStreams();
  state_.op().Report(std::move(notes));
}

void ConversionRun::ReportStreams() {
  state_.op().Report(dispatch_->Drain());
}

void ConversionRun::Refresh(const Progress& progress) {
  if (refreshing_) return;
  refreshing_ = true;
  display_.packets = reader_->PacketsRead();
  display_.packets_text = FixedText(12, 0, static_cast<double>(display_.packets));
  const auto& statistics = reader_->Statistics();
  for (int r = 0; r < kStatisticsRows; ++r) {
    auto& row = display_.channel_grid[static_cast<std::size_t>(r) + 1];
    const ch10typestatstruct& s = statistics[static_cast<std::size_t>(r)];
    if (s.Count != 0) {
      row[1] = HexText(static_cast<std::uint32_t>(s.Count), 8, true);
      row[2] = FixedText(5, 0, s.ChannelId);
      row[3] = TimeOfYearText(s.LastTime);
      row[4] = FixedText(12, 6, s.Interval);
    } else {
      row[1] = row[2] = row[3] = row[4] = kNone;
    }
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(kMaxStreams); ++i) {
    auto& row = display_.stream_grid[i + 1];
    if (i < streams_.size()) {
      // The streams' views as their workers last left them: the display never waits
      // for the packets handed over to be converted.
      const StreamView s = dispatch_->View(static_cast<int>(i));
      row[1] = FixedText(6, 2, s.frame_rate_theory);
      row[2] = FixedText(6, 2, s.frame_rate_actual);
      row[3] = TimeOfYearText(s.frame_time_stamp);
      row[4] = std::string(s.lock_state);
      row[5] = FixedText(12, 0, static_cast<double>(s.frames_processed));
      row[6] = FixedText(12, 0, static_cast<double>(s.lost_frames));
    } else {
      for (std::size_t c = 1; c < row.size(); ++c) row[c] = kNone;
    }
  }
  display_.irig_time = state_.irig.IrigTime;
  display_.irig_time_text = TimeOfYearText(state_.irig.IrigTime);
  display_.percent = reader_->PercentProcessed();
  display_.bytes_processed = reader_->BytesProcessed();
  display_.percent_position = RoundToInt(display_.percent);
  display_.percent_text = FixedText(9, 2, display_.percent);
  // The view shows the new texts first, then the toolkit paints them and sees a click
  // on Abort.
  if (progress && !progress(display_)) RequestAbort();
  state_.op().ProcessPendingEvents();
  refreshing_ = false;
}

void ConversionRun::WriteSummary(double started) {
  summary_.packets = reader_->PacketsRead();
  summary_.bytes_processed = reader_->BytesProcessed();
  const double elapsed = state_.op().ClockNow() - started;
  summary_.elapsed_seconds = elapsed;
  if (!(elapsed > 0.0)) return;
  double total_bits = 0.0;
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    const pcmstreamclass& s = *streams_[i];
    total_bits +=
        static_cast<double>(s.bits_per_frame()) * static_cast<double>(s.frames_processed());
    state_.op().Message("Stream " + FixedText(2, 0, static_cast<double>(i + 1)) + " - " +
                            "Number of Frames Lost Sync " +
                            FixedText(16, 0, static_cast<double>(s.lost_frames())),
                        static_cast<int>(i));
  }
  state_.op().MessageSpaced("", 0);
  const double rate = total_bits / elapsed;
  summary_.rate_bps = rate;
  state_.op().Message("AVG PCM FRAME SYNC & CONVERTION AT " + FixedText(10, 0, rate) + " BPS", 0);
  const std::string text = "Converted File @ " + FixedText(6, 2, rate * 0.000001) + " MBbs";
  state_.op().MessageSpaced(text, 0);
  display_.bitrate_text = text;

  std::string setup = std::string("Setup Information For The Streams As Follows:") + kCrLf;
  const streamconfiginfostruct& config = state_.config();
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    setup += "Stream " + FixedText(2, 0, static_cast<double>(i + 1)) + kCrLf;
    setup += "  Decom Setup Info From : " + SetupSource(config.PcmSetups[i].DecomFromUser) + kCrLf;
    setup +=
        "  PDbase Setup Info From : " + SetupSource(config.PcmSetups[i].PdbaseFromUser) + kCrLf;
  }
  state_.op().MessageSpaced(setup, 0);
}

void ConversionRun::NoteSkippedRanges() {
  skipped_times_.resize(reader_->Damage().skipped.size(), TimesAround{last_time_, std::nullopt});
}

void ConversionRun::NoteTimeAfterSkippedRanges() {
  for (; skipped_waiting_ < skipped_times_.size(); ++skipped_waiting_)
    skipped_times_[skipped_waiting_].after = last_time_;
}

QualityRecord ConversionRun::MakeQuality() const {
  QualityRecord record;
  RecordingQuality& r = record.recording;
  r.file_bytes = reader_->FileSize();
  // A window's run-in and run-out are read, not converted: the record covers the window.
  std::optional<double> first_time = first_time_;
  std::optional<double> last_time = last_time_;
  if (first_time && summary_.window_from) first_time = std::max(*first_time, *summary_.window_from);
  if (last_time && summary_.window_to) last_time = std::min(*last_time, *summary_.window_to);
  r.first_time = first_time;
  r.last_time = last_time;
  if (state_.irig.Year > 0) r.year = state_.irig.Year;
  const RecordingDamage& damage = reader_->Damage();
  r.bytes_skipped = damage.bytes_skipped;
  r.skipped_ranges = damage.skipped_places;
  for (std::size_t i = 0; i < damage.skipped.size(); ++i) {
    const SkippedBytes& range = damage.skipped[i];
    SkippedRange& out = r.skipped.emplace_back();
    out.offset = range.offset;
    out.bytes = range.bytes;
    out.reason = range.reason;
    if (i < skipped_times_.size()) {
      out.time_before = skipped_times_[i].before;
      out.time_after = skipped_times_[i].after;
    } else {  // skipped after the last packet: nothing follows it
      out.time_before = last_time_;
    }
  }
  r.bad_header_checksums = damage.bad_header_checksums;
  r.bad_data_checksums = damage.bad_data_checksums;
  for (const ChannelSequenceGaps& g : damage.sequence_gaps)
    r.sequence_gaps.push_back({g.channel, g.gaps, g.packets_missing});
  const TimeSourceCounts& counts = time_source_->counts();
  r.time_packets.source_channel = counts.channel;
  r.time_packets.used = counts.used;
  r.time_packets.other_channels = counts.other_channels;
  r.time_packets.invalid = counts.invalid;
  r.time_packets.out_of_order = counts.out_of_order;
  r.time_packets.jumps = counts.jumps;

  const streamconfiginfostruct& config = state_.config();
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    const pcmstreamclass& s = *streams_[i];
    const std::optional<LockTimelineResult> timeline = s.lock_timeline(first_time, last_time);
    if (!timeline) continue;
    record.streams.push_back(MakeStreamQuality(static_cast<int>(i) + 1, config.Streams[i].ChannelId,
                                               config.Streams[i].DataType == kKindVideo,
                                               s.frame_time(), s.frames_processed(),
                                               s.lost_frames(), s.frames_not_written(), *timeline));
  }
  return record;
}

void ConversionRun::Finish() {
  if (finished_) return;
  finished_ = true;
  summary_.streams.clear();
  const streamconfiginfostruct& config = state_.config();
  // The workers end (after a run cut short by an exception they may still hold packets);
  // the archives' Start and Stop lines take the run's year as it ended.
  if (dispatch_) {
    dispatch_->Stop();
    dispatch_->SetTime(state_.irig);
  }
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    pcmstreamclass& s = *streams_[i];
    s.CloseArchive();
    state_.op().Report(s.TakeNotes());
    StreamOutcome out;
    out.index = static_cast<int>(i);
    out.channel = config.Streams[i].ChannelId;
    out.video = config.Streams[i].DataType == kKindVideo;
    out.active = s.active();
    out.frames = s.frames_processed();
    out.lost = s.lost_frames();
    out.not_written = s.frames_not_written();
    if (summary_.quality) {
      for (const StreamQuality& q : summary_.quality->streams) {
        if (q.stream == out.index + 1) out.missing = q.missing;
      }
    }
    out.records = s.records_written();
    out.bits = static_cast<double>(s.bits_per_frame()) * static_cast<double>(s.frames_processed());
    out.archive = s.archive_path();
    out.archive_ok = s.archive_ok();
    out.archive_cut = s.archive_kept() && !s.archive_ok();
    out.error = s.archive_error();
    out.lock_state = std::string(s.lock_state_name());
    if (!out.active && out.error.empty()) out.error = setup_errors_[i];
    if (!out.active && out.error.empty()) out.error = "stream not set up";
    std::error_code ec;
    if (!out.archive.empty()) {
      const auto size = std::filesystem::file_size(out.archive, ec);
      out.archive_bytes = ec ? 0 : static_cast<std::int64_t>(size);
    }
    if (!out.archive.empty() && !out.archive_ok)
      state_.op().Error("Archive incomplete: " + out.archive + " (" + out.error + ")", 1);
    summary_.streams.push_back(std::move(out));
  }
  streams_.clear();
  time_stream_.reset();
  if (reader_) reader_->Close();
  reader_.reset();
  // The outputs are finished: the screen's Convert lets its project go.
  state_.project_lock.Release();
}

}  // namespace tessel
