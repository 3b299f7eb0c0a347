// A whole byte buffer as a Chapter 10 recording, through both readers of recordings:
// the recording report (tessel-cli info) and the conversion run. The run is set up as
// the command line sets it up by default: the recording's TMATS is read, every PCM and
// video channel of the recorder becomes a stream (at most eight) with the decom setup
// of its TMATS PCM format, or the default decom setup when it has none; a recording
// without such channels gets one PCM stream on channel 2. The run then walks the file
// with the file reader, and each stream's processor splits its packets, queues their
// values in the packet processor, synchronises the chunks with the frame synchroniser
// and writes the archive into the scratch directory.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/convert_request.h"
#include "fuzz_support.h"
#include "pcm/archive.h"
#include "pdbase/pdbase_generate.h"
#include "run/conversion_run.h"
#include "run/recording_info.h"
#include "run/run_state.h"
#include "tmats/tmats_reader.h"
#include "tmats/tmats_vocabulary.h"

using namespace tessel;

namespace {

void Report(const std::string& path) {
  RecordingInfo info;
  if (!FillRecordingInfo(path, info)) std::abort();
  (void)RecordingInfoText(info);
  (void)RecordingInfoJson(info);
}

void SetUpStreams(RunState& state, const std::string& path) {
  // What ResetStreamSetups does for a run, without re-initialising the eight PDbase
  // databases and simulator blocks the run never reads.
  state.irig.Reset();
  state.Ch10FileName = path;
  state.ProjectDirectory = fuzz::ScratchDirectory() + "/";
  state.ProjectTitle = "FUZZ";
  static_cast<void>(ReadTmatsFromRecording(path, state.debug.DebugFirstPacket, state.tmats,
                                           PGroupHooks(state.pgroups)));

  std::vector<ConvertChannel> channels = DefaultConvertChannels(state.tmats.r);
  if (channels.empty()) channels.push_back({2, false});
  streamconfiginfostruct& config = state.config();
  config.NumStreams = 0;
  for (const ConvertChannel& channel : channels) {
    if (config.NumStreams == kMaxStreams) break;
    const auto i = static_cast<std::size_t>(config.NumStreams++);
    config.Streams[i].ChannelId = channel.channel_id;
    config.Streams[i].DataType = channel.video ? kTmatsChannelVideo : kTmatsChannelPcm;
    config.Streams[i].RawData = 0;
    decomsetupstruct& decom = config.PcmSetups[i].DecomSetup;
    SetDecomDefaults(decom);
    if (channel.video) {
      SetVideoDecomDefaults(decom);
      continue;
    }
    for (const pgroupstruct& format : state.pgroups.groups) {
      if (format.TrackChannelId == channel.channel_id) {
        decom = *format.DecomSetup;
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteScratchFile("recording.c10", data, size);
  Report(path);

  // No log, no user interface, no speaker: every line, box and tone goes nowhere.
  static Operator op(nullptr, nullptr, nullptr);
  static auto state = std::make_unique<RunState>(op);
  // One input in four also builds every debug dump (dropped: no log is open), so the
  // dump texts meet damaged headers, trailers and chunks too.
  const bool dumps = size % 4 == 1;
  state->debug.DebugFirstPacket = dumps;
  state->debug.DebugFramedBuffer = dumps;
  state->debug.DebugDRUXBuffer = dumps;
  state->debug.DebugMinimalPacketInfo = dumps;
  state->debug.DebugPacketHeader = dumps;
  state->debug.DebugPacketTrailer = dumps;
  SetUpStreams(*state, path);
  ConversionSummary summary;
  {
    const std::unique_ptr<ConversionRun> opened = ConversionRun::Open(*state);
    ConversionRun& run = *opened;
    run.Run();
    run.Finish();
    summary = run.summary();
  }
  if (summary.bytes_processed > static_cast<std::int64_t>(size)) std::abort();
  for (const StreamOutcome& stream : summary.streams) {
    if (stream.lost > stream.frames) std::abort();
    // A whole archive holds its header and every record it counts.
    if (stream.archive_ok && stream.archive_bytes < kArkHeaderTextSize) std::abort();
    if (!stream.archive_ok && stream.active && stream.error.empty()) std::abort();
  }
  return 0;
}
