// tessel-cli info: walks a recording and prints its summary as text or JSON.
//
// The exit status is non-zero only when the recording cannot be opened or is not a
// Chapter 10 recording; a damaged recording is reported in the summary (its "End" line,
// the JSON "end" object).
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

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
  std::string recording;
  bool json = false;
  bool dump = false;
};

// Writes the summary; the exit status.
int RunInfo(const InfoOptions& options) {
  const std::string refused = CheckChapter10Recording(options.recording);
  if (!refused.empty()) Fail("info", refused);
  RecordingInfoOptions fill;
  fill.dump = options.dump;
  // The dumps go to "Tessel.Log" in the current directory, as the program's own log.
  std::unique_ptr<Log> log;
  if (options.dump) log = std::make_unique<Log>(kProgramVersion, "Tessel.Log");
  Operator op(log.get(), nullptr, nullptr);
  fill.op = &op;
  RecordingInfo info;
  const bool opened = FillRecordingInfo(options.recording, info, fill);
  if (log) log->End();
  if (!opened) Fail("info", info.open_error);
  const std::string text = options.json ? RecordingInfoJson(info) : RecordingInfoText(info);
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0) Fail("info", "cannot write the summary: " + SystemErrorText(errno));
  return 0;
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* info = app.add_subcommand(
      "info", "Walk a recording and print its packet statistics, TMATS channels and PCM formats");
  info->add_option("REC", options->recording, "Chapter 10 recording")->required();
  info->add_flag("--json", options->json, "Print one JSON object instead of text");
  info->add_flag("--dump", options->dump,
                 "Write the first packet and TMATS dumps to Tessel.Log in the current directory");
  info->footer(kExitStatusHelp);
  info->callback([options] { RunInfo(*options); });
}

}  // namespace tessel::cli
