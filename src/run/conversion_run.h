// The conversion run without a screen: reads the whole recording once and feeds every
// chosen stream, keeping the texts the progress dialog shows and writing the summary.
//
//   auto run = ConversionRun::Open(state);  // reader opened, streams set up, texts filled
//   run->Run(progress);   // the packet loop; progress every 200 packets may abort
//   run->Finish();        // archives finished (Start/Stop lines), reader closed
//
// Time: Open looks ahead for the first usable time packet (time_lookahead.h), so the
// packets before it are converted with its offset; the walk then takes its time from
// one channel (time_source.h). By the end of Run the summary holds the run's quality
// record, which the text and JSON summaries, the log and the dialog show.
//
// The GUI's conversion dialog shows display() and calls Run once it is on screen; the
// command line prints the same display as a progress line. Nothing here blocks on a
// person: boxes go to the installed user interface, and the progress callback is where
// the toolkit processes pending events.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ch10/time_source.h"
#include "run/quality_record.h"
#include "run/recording_info.h"
#include "run/run_state.h"

namespace tessel {

class filereaderclass;
class pcmstreamclass;
class StreamDispatcher;

// Rows and columns of the two grids of the progress display (heading row included).
inline constexpr int kChannelGridRows = 14;
inline constexpr int kChannelGridColumns = 5;
inline constexpr int kStreamGridRows = 9;
inline constexpr int kStreamGridColumns = 7;
// Packets between two refreshes of the display.
inline constexpr int kRefreshPackets = 200;

// What the progress dialog shows, as texts.
struct ConversionDisplay {
  std::string caption;       // "PROCESSING CH10 File -> " + recording title
  std::string packets_text;  // "Num Ch 10 Pkts" value
  std::array<std::array<std::string, kChannelGridColumns>, kChannelGridRows> channel_grid;
  std::array<std::array<std::string, kStreamGridColumns>, kStreamGridRows> stream_grid;
  std::string irig_time_text;
  int percent_position = 0;  // scroll bar position, 0..100
  std::string percent_text;
  std::string bitrate_text = "PROCESSING";  // the summary's rate once the run ended
  bool abort_visible = true;
  // Machine-readable twins for progress lines and JSON.
  std::int64_t packets = 0;
  double percent = 0.0;
  std::int64_t bytes_processed = 0;
  double irig_time = 0.0;
  // The run has ended with the whole recording read (percent stays below 100: the last
  // packet is counted when the next one is read).
  bool complete = false;
};

// What one stream gave.
struct StreamOutcome {
  int index = 0;           // stream index from 0
  std::int32_t channel = 0;
  bool video = false;
  bool active = false;     // set up without error
  std::uint64_t frames = 0;  // chunks taken
  std::uint64_t lost = 0;    // chunks that gave no locked minor frame
  // Locked minor frames of the last incomplete record: the archive holds whole records
  // only, so they were not written.
  std::uint64_t not_written = 0;
  std::uint64_t missing = 0;  // minor frames actually missing, from the lock timeline
  std::int64_t records = 0;  // archive records written
  double bits = 0.0;         // bits synchronised: frames x bits per frame
  std::string archive;       // archive path (empty when none was created)
  std::int64_t archive_bytes = 0;  // archive size after finishing
  bool archive_ok = false;   // created, every record written and the file closed whole
  // A write failed (disk full) and the archive was ended at its last whole record:
  // a valid archive under its name that holds fewer records than the run gave.
  bool archive_cut = false;
  std::string error;         // why the archive is incomplete
  std::string lock_state;    // "SEARCH" or "LOCK" at the end
};

// How a run ended, for its exit status: Complete (the whole recording converted; a last
// packet cut short, as a recorder leaves it when stopped, is a normal end), Partial
// (the walk ended early or skipped damaged bytes, or an archive was cut short by a
// failed write),
// Aborted (stopped on request before the end), Failed (nothing converted).
enum class ConversionStatus { Complete, Partial, Aborted, Failed };
// "complete", "partial", "aborted", "failed".
const char* ConversionStatusName(ConversionStatus status);

// True for the ends of a walk that read the whole recording: the last packet ended at
// the end of the file, or the file ends inside its last packet.
bool NormalRecordingEnd(RecordingEnd reason);

// How the run ended.
struct ConversionSummary {
  // A usable time packet came (found ahead of the walk, so PCM and video packets
  // before it are converted too): PCM and video were processed.
  bool got_time = false;
  // Packets of the chosen streams that came before the first usable time packet and
  // were not converted (only when the look ahead did not find that packet).
  std::int64_t packets_before_time = 0;
  bool aborted = false;
  std::int64_t packets = 0;
  std::int64_t bytes_processed = 0;
  double elapsed_seconds = 0.0;
  double rate_bps = 0.0;  // synchronised PCM bits per second of elapsed time
  std::vector<StreamOutcome> streams;
  // Where and why the walk of the recording ended (Complete: read to its end; a file
  // cut inside a packet ends it there).
  RecordingEndInfo end;
  // What the walk found damaged: skipped ranges (their data is not converted), checksum
  // failures, sequence gaps.
  RecordingDamage damage;
  std::int64_t file_size = 0;
  // The run's data-quality record, when the run gives one (by the end of Run); the
  // conversion dialog then shows each stream's lock timeline.
  std::optional<QualityRecord> quality;
  // A time window was asked for: its ends as times of year, where the walk started
  // (a seek's offset, 0 from the beginning), how it was found, and why the window
  // converts nothing (empty when it may convert something).
  bool windowed = false;
  std::optional<double> window_from;
  std::optional<double> window_to;
  std::int64_t start_offset = 0;
  std::string start_method;  // "start", "index" or "bisection"
  std::string window_problem;
  // The walk stopped past the window's end (the rest of the recording is not read).
  bool window_ended = false;
  // Bytes of the recording read: by the walk, and by the seek before it.
  std::int64_t bytes_read = 0;
  // Something was converted: a time packet came, and at least one stream wrote records
  // into a complete archive.
  bool converted() const;
  // Paths of the archives that are not complete.
  std::vector<std::string> IncompleteArchives() const;
  ConversionStatus status() const;
  // Why nothing was converted, for the summary ("" when something was).
  std::string NothingConvertedReason() const;
};

class ConversionRun {
 public:
  // Returns false to ask the run to stop (the Abort button); called every
  // kRefreshPackets packets and once at the end, after the display was refreshed.
  using Progress = std::function<bool(const ConversionDisplay&)>;

  // Fills the fixed texts, opens the recording, sets up the stream processors for the
  // state's streams (their archives are created in the project directory, what they
  // have to say is reported) and the time stream. A recording that cannot be opened
  // gives a run that ends at its first read (the summary's end says so); a stream that
  // cannot be set up converts nothing (its outcome says why). `state` must outlive the
  // run.
  [[nodiscard]] static std::unique_ptr<ConversionRun> Open(RunState& state);
  ~ConversionRun();
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  // The packet loop, then the final refresh, the summary in the log and the beep (or
  // the "never got a time packet" error). Call once.
  void Run(const Progress& progress = {});
  // The Abort command: the loop stops before the next packet; hides the Abort button.
  void RequestAbort();
  // Destroys the stream processors (finishing every archive: Start and Stop lines,
  // flush, close), closes the reader and lets the project lock of the state go; fills
  // the outcome's archive sizes and states.
  // Called by the destructor when not called before.
  void Finish();

  const ConversionDisplay& display() const { return display_; }
  // Complete after Finish.
  const ConversionSummary& summary() const { return summary_; }
  bool running() const { return running_; }

 private:
  // The fixed texts only; Open does the rest.
  explicit ConversionRun(RunState& state);
  void OpenInputsAndOutputs();
  // The body of Run; Run wraps it with the running flag.
  void Loop(const Progress& progress);
  void Refresh(const Progress& progress);
  void WriteSummary(double started);
  // The time source: the recorder's time channel from its setup, and the first usable
  // time packet found ahead, whose offset then times the packets before it.
  void SetUpTime();
  // The time window: its ends from the first time packet, the streams told them, and
  // the reader moved to where the window's run-in starts; or why it converts nothing.
  void SetUpWindow();
  // The packet lies after the window's end and its run-out: the walk can stop.
  bool PastWindow(const ch10pktheaderstruct& header) const;
  // The data-quality record of the run so far.
  QualityRecord MakeQuality() const;
  // Gives the ranges the reader skipped since the last call the time before them, and
  // those waiting for it the time after them (called when the last time changed).
  void NoteSkippedRanges();
  void NoteTimeAfterSkippedRanges();
  // Reports what the streams said about the packets handed to them so far, then `notes`
  // (the run's own lines come after those of the packets before them); nothing when
  // `notes` is empty.
  void Report(Notes notes);
  // Waits for the streams to convert the packets handed to them and reports their lines.
  void ReportStreams();

  RunState& state_;
  std::unique_ptr<filereaderclass> reader_;
  // Hands each stream's packets to the threads that convert them (stream_dispatch.h).
  std::unique_ptr<StreamDispatcher> dispatch_;
  std::vector<std::unique_ptr<pcmstreamclass>> streams_;
  // Why each stream could not be set up (empty when it was).
  std::vector<std::string> setup_errors_;
  std::unique_ptr<pcmstreamclass> time_stream_;
  std::unique_ptr<TimeSource> time_source_;
  bool got_time_ = false;
  // The time of the first and last packet of the time channel and the chosen streams.
  std::optional<double> first_time_;
  std::optional<double> last_time_;
  // The times around each range the reader skipped (listed ones), by the range's index,
  // and the first range still waiting for a time after it.
  struct TimesAround {
    std::optional<double> before;
    std::optional<double> after;
  };
  std::vector<TimesAround> skipped_times_;
  std::size_t skipped_waiting_ = 0;
  ConversionDisplay display_;
  ConversionSummary summary_;
  std::optional<double> window_stop_;  // packets timed after this end the walk
  std::int64_t seek_bytes_read_ = 0;
  bool abort_requested_ = false;
  bool refreshing_ = false;
  bool running_ = false;
  bool finished_ = false;
};

}  // namespace tessel
