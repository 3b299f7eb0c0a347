// A quality record like a damaged recording's, for the tests of the record, its JSON,
// the HTML page, the report command and the conversion dialog's timelines.
//
// Recording: day 100, 01:00:00 to 01:02:00; 4 096 bytes skipped 30 s in (reason with
// characters HTML must escape); a sequence gap on channel 2.
// Stream 1 (channel 2, PCM, 1 ms frames): in lock but for a noise burst of 200 frames
// 30 s in and no data from 60 s to 65 s. Stream 2 (channel 3, PCM, 2 ms frames): a
// noisy first 20 s (merged into "mixed" intervals), then in lock; its data starts 5 s
// after the recording.
#pragma once

#include <string>

#include "run/quality_record.h"

namespace tessel::test {

inline constexpr double kSampleStart = 100 * 86400.0 + 3600.0;  // 100:01:00:00
inline constexpr double kSampleEnd = kSampleStart + 120.0;
inline constexpr double kSampleBurstFrom = kSampleStart + 30.0;  // stream 1's lost stretch
inline constexpr double kSampleBurstTo = kSampleStart + 30.2;
inline constexpr double kSampleGapFrom = kSampleStart + 60.0;  // stream 1's stretch without data
inline constexpr double kSampleGapTo = kSampleStart + 65.0;
inline constexpr const char* kSampleSkipReason = "bad header checksum <0x1234> & \"sync\"";

QualityRecord SampleQualityRecord();

// A run summary as tessel-cli convert --json prints it, holding `record`.
std::string SampleRunJson(const QualityRecord& record);

}  // namespace tessel::test
