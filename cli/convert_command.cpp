// The "convert" subcommand: the operator's road without a screen. Options are read here;
// the road itself is the core's (SetUpConversion), then the conversion run's
// (ConversionRun), with a progress line and Ctrl-C as the Abort button.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/console_ui.h"
#include "app/conversion_report.h"
#include "app/convert_request.h"
#include "ch10/recording_check.h"
#include "command_failure.h"
#include "commands.h"
#include "interrupts.h"
#include "pdbase/project_file.h"
#include "run/conversion_run.h"
#include "run/quality_page.h"
#include "run/run_state.h"
#include "support/files.h"
#include "support/operator.h"
#include "support/project_lock.h"
#include "support/version.h"
#include "tmats/tmats_vocabulary.h"

namespace tessel::cli {

namespace {

struct ConvertArguments {
  std::vector<std::string> recordings;  // one recording, or the files of one in order
  std::string recording;                // the first of them
  std::string from;                     // the time window's ends, "" when open
  std::string to;
  std::string project;
  std::string log;
  std::string report;  // the data-quality page to write, "" for none
  std::vector<std::string> channels;
  std::vector<std::string> ddbase;
  std::vector<std::string> pdbase;
  std::vector<std::string> settings;
  bool no_run = false;
  bool json = false;
  int threads = 0;  // 0: one per core
};

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
  return text;
}

// The local time as "YYYY-MM-DD HH:MM:SS", for the lock holder's line.
std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "";
  if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%F %T", &local);
  return text;
}

[[noreturn]] void Fail(const std::string& message, int status) {
  cli::Fail("convert", message, status);
}

ConvertRequest ReadRequest(const ConvertArguments& a) {
  ConvertRequest request;
  request.recording = a.recording;
  request.more_recordings.assign(a.recordings.begin() + 1, a.recordings.end());
  request.project = a.project;
  for (const auto& [text, end] :
       {std::pair{&a.from, &request.window.from}, std::pair{&a.to, &request.window.to}}) {
    if (text->empty()) continue;
    WindowTime time;
    const std::string error = ParseWindowTime(*text, time);
    if (!error.empty()) Fail(error, kExitUsage);
    *end = time;
  }
  const auto& w = request.window;
  if (w.from && w.to && w.from->relative == w.to->relative && w.from->seconds > w.to->seconds)
    Fail("the time window is empty: --from " + a.from + " is after --to " + a.to, kExitUsage);
  for (const std::string& text : a.channels) {
    ConvertChannel channel;
    const std::string error = ParseConvertChannel(text, channel);
    if (!error.empty()) Fail(error, kExitUsage);
    request.channels.push_back(channel);
  }
  for (const auto& [texts, files] :
       {std::pair{&a.ddbase, &request.ddbase_files}, std::pair{&a.pdbase, &request.pdbase_files}}) {
    for (const std::string& text : *texts) {
      StreamFile file;
      const std::string error = ParseStreamFile(text, file);
      if (!error.empty()) Fail(error, kExitUsage);
      files->push_back(file);
    }
  }
  for (const std::string& text : a.settings) {
    StreamSetting setting;
    const std::string error = ParseStreamSetting(text, setting);
    if (!error.empty()) Fail(error, kExitUsage);
    request.settings.push_back(setting);
  }
  return request;
}

// The command as given, for the log's banner.
std::string CommandLineText(const ConvertArguments& a) {
  std::string text = "tessel-cli convert";
  for (const std::string& recording : a.recordings) text += " " + recording;
  text += " --project " + a.project;
  if (!a.from.empty()) text += " --from " + a.from;
  if (!a.to.empty()) text += " --to " + a.to;
  if (!a.log.empty()) text += " --log " + a.log;
  if (!a.report.empty()) text += " --report " + a.report;
  if (a.threads != 0) text += " --threads " + std::to_string(a.threads);
  for (const std::string& channel : a.channels) text += " --channel " + channel;
  for (const std::string& file : a.ddbase) text += " --ddbase " + file;
  for (const std::string& file : a.pdbase) text += " --pdbase " + file;
  for (const std::string& setting : a.settings) text += " --set " + setting;
  if (a.no_run) text += " --no-run";
  if (a.json) text += " --json";
  return text;
}

void PrintReport(const ConvertSetupReport& report, const std::string& project,
                 const std::string& log) {
  std::printf("project: %s\nlog: %s\n", project.c_str(), log.c_str());
  for (std::size_t i = 0; i < report.streams.size(); ++i) {
    const ConvertChannel& stream = report.streams[i];
    std::printf("stream %zu: channel %d %s\n", i + 1, static_cast<int>(stream.channel_id),
                stream.video ? "VIDEO INPUT" : "PCM INPUT");
  }
  for (const std::string& note : report.notes) std::printf("note: %s\n", note.c_str());
  for (const WrittenFile& file : report.files.files) {
    std::printf("%s %s (%s)\n", file.written ? "wrote" : "NOT WRITTEN", file.path.c_str(),
                file.kind.c_str());
  }
  std::fflush(stdout);
}

// Columns of the terminal on standard error: its window size, else COLUMNS, else 80.
int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = std::getenv("COLUMNS");
  const int from_environment = columns == nullptr ? 0 : std::atoi(columns);
  return from_environment > 0 ? from_environment : 80;
}

// Runs the conversion on the set-up run state with a progress line on standard error
// (rewritten in place on a terminal and kept shorter than its width, so that it never
// wraps into a new line; a plain line every 10 % otherwise) and fills `summary`. A stop
// signal ends the run as the Abort button does.
void RunConversion(RunState& state, ConversionSummary& summary) {
  const bool terminal = isatty(fileno(stderr)) != 0;
  const auto started = std::chrono::steady_clock::now();
  auto last_print = started;
  int next_percent = 10;
  const int streams = state.config().NumStreams;
  auto elapsed = [&started] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  {
    const std::unique_ptr<ConversionRun> opened = ConversionRun::Open(state);
    ConversionRun& run = *opened;
    run.Run([&](const ConversionDisplay& display) {
      const auto now = std::chrono::steady_clock::now();
      if (terminal) {
        if (now - last_print >= std::chrono::milliseconds(100) || !display.abort_visible) {
          last_print = now;
          // The last column stays free: some terminals wrap as soon as it is written.
          std::fprintf(stderr, "\r%s\033[K",
                       ConversionProgressLine(display, elapsed(), streams,
                                              std::max(TerminalColumns() - 1, 1))
                           .c_str());
        }
      } else if (display.percent >= next_percent || !display.abort_visible) {
        while (display.percent >= next_percent) next_percent += 10;
        std::fprintf(stderr, "%s\n", ConversionProgressLine(display, elapsed(), streams).c_str());
      }
      return ReceivedSignal() == 0;
    });
    if (terminal) std::fprintf(stderr, "\n");
    run.Finish();
    summary = run.summary();
  }
}

// The exit status of a run, and why it is not 0.
int RunStatus(const ConversionSummary& summary, std::string& why) {
  switch (summary.status()) {
    case ConversionStatus::Complete:
      return kExitConverted;
    case ConversionStatus::Aborted:
      why = "aborted before the end of the recording: partial conversion";
      return kExitPartial;
    case ConversionStatus::Partial:
      if (!NormalRecordingEnd(summary.end.reason)) {
        why = "recording not read to its end (" + RecordingEndText(summary.end) +
              "): partial conversion";
      } else if (summary.damage.bytes_skipped > 0) {
        const std::uint64_t places = summary.damage.skipped_places;
        why = "damaged bytes of the recording skipped (" +
              std::to_string(summary.damage.bytes_skipped) + " bytes in " +
              std::to_string(places) + (places == 1 ? " place" : " places") +
              "): partial conversion";
      } else {
        why = "an archive could not be written whole: partial conversion";
      }
      return kExitPartial;
    case ConversionStatus::Failed:
      break;
  }
  why = "nothing converted: " + summary.NothingConvertedReason();
  return kExitFailed;
}

// Box lines kept in memory until it is known whether they are shown.
class BoxLines {
 public:
  BoxLines() : file_(open_memstream(&text_, &size_)) {}
  ~BoxLines() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(text_);
  }
  BoxLines(const BoxLines&) = delete;
  BoxLines& operator=(const BoxLines&) = delete;
  // Where the lines go (standard error when memory cannot be had).
  std::FILE* file() const { return file_ != nullptr ? file_ : stderr; }
  void WriteTo(std::FILE* out) {
    if (file_ == nullptr || std::fflush(file_) != 0 || size_ == 0) return;
    std::fwrite(text_, 1, size_, out);
  }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_ = nullptr;
};

// The log beside the project: DIR/TITLE.log.
std::string ProjectLogPath(const std::string& project) {
  const std::filesystem::path path(project);
  return (path.parent_path() / (FileTitle(project) + ".log")).string();
}

void Run(const ConvertArguments& arguments) {
  InterruptScope interrupt;
  ConvertRequest request = ReadRequest(arguments);
  for (const std::string& error : CheckConvertRequest(request)) Fail(error, kExitUsage);
  // The files after the first may be cut at any packet: they need no setup record.
  const std::string not_a_recording = CheckChapter10Recording(request.recording);
  if (!not_a_recording.empty()) Fail(not_a_recording, kExitFailed);
  std::string project;
  const std::string project_error =
      ResolveProjectPath(arguments.project, request.recording, project);
  if (!project_error.empty()) Fail(project_error, kExitUsage);
  request.project = project;
  // The names the files are written under (the project file is upper-cased).
  const std::string project_file = ProjectFilePathFor(project);
  const std::string log_path =
      arguments.log.empty() ? ProjectLogPath(project_file) : arguments.log;
  std::string directory = std::filesystem::path(project_file).parent_path().string();
  if (directory.empty()) directory = ".";
  if (::access(directory.c_str(), W_OK | X_OK) != 0)
    Fail("cannot write into " + directory + ": " + SystemErrorText(errno), kExitFailed);

  ProjectLock lock;
  const std::string holder = "process " + std::to_string(::getpid()) + " converting " +
                             request.recording + " since " + NowText();
  if (!lock.Acquire(project_file, holder)) Fail(lock.error(), kExitFailed);

  int status = kExitConverted;
  std::string why;
  {
    // The log is open for the whole command; its lines wait in memory until the
    // project's files are about to be written. No tones: a terminal has no speaker.
    Log log(kProgramVersion);
    Operator op(&log, nullptr, nullptr);
    for (const std::string& recording : arguments.recordings)
      log.Write("Recording: " + recording, 0);
    log.Write("Command: " + CommandLineText(arguments), 0);
    log.Write("Project: " + project_file, 0);
    request.before_writing = [&]() -> std::string {
      std::string error;
      if (!log.AttachFile(log_path, error)) return error;
      for (const std::string& path : lock.removed_temporaries())
        log.Write("Removed a temporary file an interrupted run left: " + path, 0);
      return {};
    };
    auto state = std::make_unique<RunState>(op);
    state->threads = arguments.threads;
    // The boxes of the setup wait: a refused request is told in its one line.
    BoxLines setup_boxes;
    ConvertSetupReport report;
    {
      ConsoleUserInterface console(setup_boxes.file());
      ScopedOperatorUi ui(op, &console);
      report = SetUpConversion(*state, request);
    }
    // A request refused, or a recording whose setup failed, is told in its one line;
    // the boxes matter when the setup went on to write files.
    if (report.errors.empty()) setup_boxes.WriteTo(stderr);
    ConsoleUserInterface console(stderr);
    ScopedOperatorUi ui(op, &console);
    if (!arguments.json && !report.refused) PrintReport(report, project_file, log_path);
    ConversionSummary summary;
    bool ran = false;
    if (!report.ok()) {
      status = report.refused ? kExitUsage : kExitFailed;
      why = report.errors.empty() ? "setup files not written: " + Join(report.files.FailedFiles())
                                  : Join(report.errors);
    } else if (ReceivedSignal() != 0) {
      why = "stopped by a signal before the run";
    } else if (!arguments.no_run) {
      RunConversion(*state, summary);
      ran = true;
      status = RunStatus(summary, why);
      log.Write(std::string("RUN STATUS: ") + ConversionStatusName(summary.status()), status);
      if (!arguments.json) std::printf("%s", ConversionSummaryText(summary).c_str());
      if (!arguments.report.empty() && summary.quality) {
        const std::string error =
            WriteQualityPage(*summary.quality,
                             std::filesystem::path(request.recording).filename().string(),
                             arguments.report);
        if (!error.empty()) {
          log.Write("REPORT NOT WRITTEN: " + error, 255);
          if (status == kExitConverted) status = kExitFailed;
          why = (why.empty() ? "" : why + "; ") + "report not written: " + error;
        } else if (!arguments.json) {
          std::printf("wrote %s\n", arguments.report.c_str());
        }
      }
    }
    if (ReceivedSignal() != 0) {
      status = kExitSignalBase + ReceivedSignal();
      if (why.empty()) why = "stopped by a signal";
      why += " (signal " + std::to_string(ReceivedSignal()) + ")";
    }
    if (arguments.json) {
      ConversionError error{why, status};
      std::printf("%s", ConversionJson(report, ran ? &summary : nullptr, project_file, log_path,
                                       status != 0 ? &error : nullptr)
                            .c_str());
    }
    std::fflush(stdout);
  }
  if (status == kExitConverted) return;
  std::fprintf(stderr, "tessel-cli convert: %s\n", why.c_str());
  throw CommandStatus(status);
}

}  // namespace

void AddConvertCommand(CLI::App& app) {
  auto args = std::make_shared<ConvertArguments>();
  CLI::App* cmd =
      app.add_subcommand("convert",
                         "Set up the streams of a recording, write the PDbase, DDbase, project and "
                         "device configuration files, and convert");
  cmd->add_option("recording", args->recordings,
                  "Chapter 10 recording; several files are converted in the order given as one "
                  "recording")
      ->required();
  cmd->add_option("--from", args->from,
                  "Convert from this time on: DDD:HH:MM:SS[.ffffff], or +SECONDS after the first "
                  "time packet");
  cmd->add_option("--to", args->to, "Convert up to this time: DDD:HH:MM:SS[.ffffff] or +SECONDS");
  cmd->add_option("--project", args->project, "Project file to write, DIR/NAME.prj")->required();
  cmd->add_option("--channel", args->channels,
                  "Channel to convert, ID or ID:video (repeatable, at most 8; default: every PCM "
                  "and video channel of the recorder, up to 8)");
  cmd->add_option("--ddbase", args->ddbase, "N=FILE: import a DDbase (.B72) file for stream N");
  cmd->add_option("--pdbase", args->pdbase, "N=FILE: load a PDbase (.PDB) file for stream N");
  cmd->add_option("--set", args->settings,
                  "N:FIELD=VALUE: a decom setting for stream N (repeatable, in order)");
  cmd->add_option("--log", args->log, "Append the log to FILE instead of <PROJECT>.log");
  cmd->add_option("--report", args->report,
                  "Write the run's data-quality page (HTML: lock timeline per stream) to FILE");
  cmd->add_option("--threads", args->threads,
                  "Threads converting the streams (default: one per core; 1: one thread). The "
                  "outputs are the same whatever the number")
      ->check(CLI::Range(0, 256));
  cmd->add_flag("--no-run", args->no_run, "Write the setup files only");
  cmd->add_flag("--json", args->json, "Print the setup files and the run's summary as JSON");
  cmd->footer(
      "Streams are numbered from 1 in the order they are set up. For each stream the DDbase "
      "imports come first, then the PDbase loads, then the --set settings in the order "
      "given. A number outside a field's range is refused.\n\nFIELDs of --set:\n" +
      DecomFieldsHelp() +
      "\n--project naming a directory writes DIR/<recording name>.PRJ; a name without the .prj "
      "extension gets it. One run at a time writes a project (a second one stops at once). "
      "The log is appended to <PROJECT>.log beside the project file, or to --log FILE.\n\n" +
      kExitStatusHelp);
  cmd->callback([args]() {
    args->recording = args->recordings.front();
    Run(*args);
  });
}

}  // namespace tessel::cli
