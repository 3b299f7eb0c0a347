#include "common/quality_sample.h"

#include "pcm/lock_timeline.h"
#include "run/quality_json.h"

namespace tessel::test {

namespace {

// Stream 1: 1 ms frames over the whole recording, a burst and a gap.
StreamQuality FirstStream() {
  LockTimelineSetup setup;
  setup.frame_period = 0.001;
  LockTimeline timeline(setup);
  const int frames = 120'000;
  for (int i = 0; i < frames; ++i) {
    const double t = kSampleStart + i * 0.001;
    const bool no_data = t >= kSampleGapFrom - 1e-7 && t < kSampleGapTo - 1e-7;
    if (i % 100 == 0 && !no_data) timeline.AddPacket(t, t + 0.1);
    if (no_data) continue;
    if (t >= kSampleBurstFrom - 1e-7 && t < kSampleBurstTo - 1e-7) continue;
    timeline.AddLockedFrame(t);
  }
  return MakeStreamQuality(1, 2, false, 0.001, frames + 20, 230, 7,
                           timeline.Result(kSampleStart, kSampleEnd));
}

// Stream 2: 2 ms frames from 5 s on, a frame missing in every twenty for 20 s.
StreamQuality SecondStream() {
  LockTimelineSetup setup;
  setup.frame_period = 0.002;
  setup.subframes = 4;
  LockTimeline timeline(setup);
  for (int i = 2500; i < 60'000; ++i) {
    const double t = kSampleStart + i * 0.002;
    if (i % 50 == 0) timeline.AddPacket(t, t + 0.1);
    if (i < 12'500 && i % 20 == 7) continue;
    timeline.AddLockedFrame(t, i % 4);
  }
  return MakeStreamQuality(2, 3, false, 0.002, 57'600, 600, 0,
                           timeline.Result(kSampleStart, kSampleEnd));
}

}  // namespace

QualityRecord SampleQualityRecord() {
  QualityRecord record;
  RecordingQuality& r = record.recording;
  r.file_bytes = 50'000'000;
  r.first_time = kSampleStart;
  r.last_time = kSampleEnd;
  r.year = 2026;
  r.bytes_skipped = 4096;
  r.skipped_ranges = 1;
  r.skipped.push_back({12'345'600, 4096, kSampleSkipReason, kSampleStart + 29.99, kSampleStart + 30.01});
  r.bad_header_checksums = 3;
  r.bad_data_checksums = 1;
  r.sequence_gaps.push_back({2, 1, 4});
  r.time_packets.source_channel = 1;
  r.time_packets.used = 120;
  r.time_packets.other_channels = 2;
  r.time_packets.invalid = 1;
  record.streams.push_back(FirstStream());
  record.streams.push_back(SecondStream());
  return record;
}

std::string SampleRunJson(const QualityRecord& record) {
  return "{\n\"setup_files\": [],\n\"run\": {\"converted\": true},\n\"quality\": " +
         QualityJsonText(record) + "\n}\n";
}

}  // namespace tessel::test
