// tessel-cli info: walks a recording and prints its summary as text or JSON.
//
// The exit status is non-zero only when the recording cannot be opened or is not a
// Chapter 10 recording; a damaged recording is reported in the summary (its "End" line,
// the JSON "end" object).
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ch10/recording_check.h"
#include "command_failure.h"
#include "commands.h"
#include "run/recording_info.h"
#include "support/files.h"
#include "support/operator.h"
#include "support/version.h"

namespace tessel::cli {

namespace {

struct InfoOptions {
  std::vector<std::string> recordings;  // one recording, or the files of one in order
  bool json = false;
  bool dump = false;
};

// Writes the summary; the exit status.
int RunInfo(const InfoOptions& options) {
  // The files after the first may be cut from a recording at any packet.
  const std::string refused = CheckChapter10Recording(options.recordings.front());
  if (!refused.empty()) Fail("info", refused);
  RecordingInfoOptions fill;
  fill.dump = options.dump;
  // The dumps go to "Tessel.Log" in the current directory, as the program's own log.
  std::unique_ptr<Log> log;
  if (options.dump) log = std::make_unique<Log>(kProgramVersion, "Tessel.Log");
  Operator op(log.get(), nullptr, nullptr);
  fill.op = &op;
  std::vector<RecordingInfo> files(options.recordings.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool opened = FillRecordingInfo(options.recordings[i], files[i], fill);
    if (!opened) {
      if (log) log->End();
      Fail("info", files[i].open_error);
    }
  }
  if (log) log->End();
  std::string text;
  if (files.size() == 1) {
    text = options.json ? RecordingInfoJson(files.front()) : RecordingInfoText(files.front());
  } else {
    text = options.json ? RecordingSetInfoJson(files) : RecordingSetInfoText(files);
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0) Fail("info", "cannot write the summary: " + SystemErrorText(errno));
  return 0;
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* info = app.add_subcommand(
      "info", "Walk a recording and print its packet statistics, TMATS channels and PCM formats");
  info->add_option("REC", options->recordings,
                   "Chapter 10 recording; several files of one recording: each, then the whole")
      ->required();
  info->add_flag("--json", options->json, "Print one JSON object instead of text");
  info->add_flag("--dump", options->dump,
                 "Write the first packet and TMATS dumps to Tessel.Log in the current directory");
  info->footer(kExitStatusHelp);
  info->callback([options] { RunInfo(*options); });
}

}  // namespace tessel::cli
