// The state of one operator's run: the loaded recording and its TMATS tables, the
// project the converted files go to, the program options, the debug switches, the IRIG
// time of the run and the eight stream setups with their parameter databases.
//
// The main window (or the command line) owns one RunState and hands it by reference to
// the chooser, the setup dialog, the Load and Convert commands and the conversion run;
// with it goes the operator they report to (the log, the user interface, the speaker),
// which the front end owns. Nothing here is process-wide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ch10/packet_processor.h"
#include "ch10/time_lookahead.h"
#include "pdbase/options_file.h"
#include "pdbase/stream_config.h"
#include "run/time_window.h"
#include "support/debug_switches.h"
#include "support/operator.h"
#include "support/project_lock.h"
#include "tmats/tmats_p_group.h"
#include "tmats/tmats_tables.h"

namespace tessel {

class RunState {
 public:
  // Stream setups reset (databases initialised from the default decom setup), no
  // recording, no project, all debug switches off, options at their field defaults.
  // Reading the options file is the front end's part (SetDefaultOptions and
  // ReadProgramOptions). `op` must outlive the state.
  explicit RunState(Operator& op);
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  // Where lines, boxes, prompts and tones go.
  Operator& op() const { return op_; }

  streamconfiginfostruct& config() { return streams.config(); }
  const streamconfiginfostruct& config() const { return streams.config(); }

  // Full path of the loaded recording, as chosen (its case kept); empty when none.
  std::string Ch10FileName;
  // A recording stored in several files: all of them, in the order they are converted
  // (the first is Ch10FileName, whose setup record the streams are chosen from); empty
  // for a recording in one file.
  std::vector<std::string> Ch10Files;
  // The files the run reads: Ch10Files, or Ch10FileName alone.
  std::vector<std::string> RecordingFiles() const {
    return Ch10Files.empty() ? std::vector<std::string>{Ch10FileName} : Ch10Files;
  }
  // The span of the recording to convert; empty: all of it.
  TimeWindow window;
  // After Load: the recording's file title; after Convert: the project file's full path.
  std::string ProjectFileName;
  // Title and directory of the project file, set by Convert: the archives' base name
  // and where they are written.
  std::string ProjectTitle;
  std::string ProjectDirectory;
  // Bytes in the recording, as the chooser's TMATS read found it.
  std::int64_t Ch10FileSize = 0;
  // The screen's Convert holds its project from the setup files to the end of its run,
  // so no other run writes into it meanwhile (the command line holds its own).
  ProjectLock project_lock;

  ch10progoptionstruct options;
  DebugSwitches debug;
  IrigTimeState irig;
  // How far a run looks ahead for its first time packet.
  TimeLookAheadLimits time_lookahead;
  // Threads that convert the streams while the recording is read (0: one per core; 1:
  // everything in the run's own thread). The outputs are the same whatever the count.
  int threads = 0;
  // The stream configuration and the eight databases its setups point at.
  StreamSetups streams;
  // The TMATS group tables of the loaded recording (R, M, B) and its PCM formats (P).
  TmatsTables tmats;
  PGroupTable pgroups;

 private:
  Operator& op_;
};

// Returns the stream configuration to its defaults: no streams, every stream table
// entry zero, every setup reset and its database re-initialised from the default decom
// setup, the project record reset, ProjectTitle and ProjectDirectory empty, the IRIG
// time and its offset 0. Done at start-up, at every Load and when the chooser closes.
void ResetStreamSetups(RunState& state);

}  // namespace tessel
