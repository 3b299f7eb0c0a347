// The command line's texts of a conversion: the progress line fitted to a width, its end
// at 100 %, and the summary's rates named for what they measure.
#include "app/conversion_report.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel {
namespace {

// Five streams, two of them searching, halfway through a recording.
ConversionDisplay FiveStreams() {
  ConversionDisplay display;
  display.packets = 123456;
  display.percent = 49.994;
  display.bytes_processed = 812'300'000;
  display.irig_time_text = "123:04:05:06.789012";
  const char* states[] = {"LOCK", "SEARCH", "LOCK", "LOCK", "SEARCH"};
  for (int i = 0; i < 5; ++i) display.stream_grid[static_cast<std::size_t>(i) + 1][4] = states[i];
  return display;
}

TEST(ConversionProgressLine, ShortensTheStreamsFirstAndNeverExceedsTheWidth) {
  const ConversionDisplay display = FiveStreams();
  const std::string full =
      "49.99%  123456 packets  812.3 MB/s read  IRIG 123:04:05:06.789012  "
      "1:LOCK 2:SEARCH 3:LOCK 4:LOCK 5:SEARCH";
  struct Case {
    int width;
    const char* line;
  };
  const Case cases[] = {
      {0, full.c_str()},
      {200, full.c_str()},
      {static_cast<int>(full.size()), full.c_str()},
      {100,
       "49.99%  123456 packets  812.3 MB/s read  IRIG 123:04:05:06.789012  1:L 2:S 3:L 4:L 5:S"},
      {79, "49.99%  123456 packets  812.3 MB/s read  IRIG 123:04:05:06  1:L 2:S 3:L 4:L 5:S"},
      {70, "49.99%  123456 packets  812.3 MB/s read  IRIG 123:04:05:06  locked 3/5"},
      {55, "49.99%  812.3 MB/s read  IRIG 123:04:05:06  locked 3/5"},
      {40, "49.99%  812.3 MB/s read  locked 3/5"},
      {20, "49.99%  locked 3/5"},
      {10, "49.99%"},
      {4, "49.9"},
  };
  for (const Case& c : cases) {
    const std::string line = ConversionProgressLine(display, 1.0, 5, c.width);
    EXPECT_EQ(line, c.line) << "width " << c.width;
    if (c.width > 0) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(c.width));
    }
  }
  // Every width in between fits too.
  for (int width = 1; width <= static_cast<int>(full.size()) + 1; ++width) {
    EXPECT_LE(ConversionProgressLine(display, 1.0, 5, width).size(),
              static_cast<std::size_t>(width));
  }
}

TEST(ConversionProgressLine, EndsAt100PercentOnlyWhenTheWholeRecordingWasRead) {
  ConversionDisplay display = FiveStreams();
  display.percent = 99.99;  // the last packet is counted when the next one is read
  display.abort_visible = false;
  EXPECT_EQ(ConversionProgressLine(display, 1.0, 0).rfind("99.99%  ", 0), 0u);
  display.complete = true;
  EXPECT_EQ(ConversionProgressLine(display, 1.0, 0).rfind("100.00%  ", 0), 0u);
  // Without streams, nothing is said of them.
  EXPECT_EQ(ConversionProgressLine(display, 0.0, 0),
            "100.00%  123456 packets  0.0 MB/s read  IRIG 123:04:05:06.789012");
}

TEST(ConversionSummaryText, NamesEachRateForWhatItMeasures) {
  ConversionSummary summary;
  summary.got_time = true;
  summary.packets = 1000;
  summary.bytes_processed = 50'000'000;
  summary.elapsed_seconds = 2.0;
  StreamOutcome pcm;
  pcm.bits = 80e6;
  StreamOutcome video;
  video.video = true;
  video.bits = 8e6;
  struct Case {
    const char* what;
    std::vector<StreamOutcome> streams;
    const char* rates;
  };
  const Case cases[] = {
      {"PCM and video",
       {pcm, video},
       "(25.00 MB/s of recording, 40.00 Mbit/s of PCM synchronised, 4.00 Mbit/s of video)"},
      {"video only", {video}, "(25.00 MB/s of recording, 4.00 Mbit/s of video)"},
      {"PCM only", {pcm, pcm}, "(25.00 MB/s of recording, 80.00 Mbit/s of PCM synchronised)"},
      {"no stream", {}, "(25.00 MB/s of recording)"},
  };
  for (const Case& c : cases) {
    summary.streams = c.streams;
    const std::string text = ConversionSummaryText(summary);
    EXPECT_NE(text.find("1000 packets, 50000000 bytes in 2.000 s " + std::string(c.rates) + "\n"),
              std::string::npos)
        << c.what << "\n"
        << text;
  }
  summary.streams = {video};
  summary.elapsed_seconds = 0.0;
  EXPECT_NE(ConversionSummaryText(summary).find("(0.00 MB/s of recording, 0.00 Mbit/s of video)"),
            std::string::npos);
}

}  // namespace
}  // namespace tessel
