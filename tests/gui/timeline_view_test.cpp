// The lock timeline on screen: the track's pixels where a stretch is in lock, lost,
// without data and skipped, and the conversion dialog, which shows a timeline per
// stream only once the run gives a quality record.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <string>

#include "app/convert_request.h"
#include "ch10/synthetic.h"
#include "common/log_session.h"
#include "common/quality_sample.h"
#include "conversion_view.h"
#include "modal.h"
#include "run/conversion_run.h"
#include "run/run_state.h"
#include "run/timeline_drawing.h"
#include "support/operator.h"
#include "support/ui.h"
#include "timeline_view.h"

namespace tessel::test {
namespace {

using S = TimelineState;

// The colour of the track at `part` (0..1) of its width, halfway down.
QColor TrackColour(gui::TimelineTrack& track, double part) {
  const QImage image = track.grab().toImage();
  const int x = static_cast<int>(part * image.width());
  return image.pixelColor(x, image.height() / 2);
}

QColor Colour(std::uint32_t rgb) {
  return QColor::fromRgb(static_cast<QRgb>(rgb));
}

TEST(TimelineView, TheTrackShowsEachStretchInItsColour) {
  QualityRecord record;
  record.recording.skipped.push_back({4096, 512, "sync", 90.0, 92.0});
  StreamQuality stream;
  stream.stream = 1;
  stream.channel = 2;
  stream.timeline = {{S::Lock, 0.0, 40.0, 4000, 0},
                     {S::Lost, 40.0, 60.0, 0, 2000},
                     {S::Lock, 60.0, 80.0, 2000, 0},
                     {S::NoData, 80.0, 100.0, 0, 2000}};
  gui::StreamTimelineView view(record, stream, {0.0, 100.0});
  view.resize(520, view.sizeHint().height());
  view.show();
  QApplication::processEvents();
  gui::TimelineTrack& track = view.track();
  ASSERT_GT(track.width(), 300);
  EXPECT_EQ(TrackColour(track, 0.20), Colour(kLockColour));
  EXPECT_EQ(TrackColour(track, 0.50), Colour(kLostColour));
  EXPECT_EQ(TrackColour(track, 0.70), Colour(kLockColour));
  EXPECT_EQ(TrackColour(track, 0.85), Colour(kNoDataColour));
  // The skipped range is marked across the top of the track, over the stretch.
  const QImage marked = track.grab().toImage();
  const int mark_x = static_cast<int>(0.91 * marked.width());
  EXPECT_EQ(marked.pixelColor(mark_x, 1), Colour(kSkipColour));
  EXPECT_EQ(marked.pixelColor(mark_x, marked.height() - 2), Colour(kNoDataColour));
  // The lost stretch's edges: the track draws the model's rectangles.
  const TimelineDrawing drawing = track.Drawing();
  const TimelineRect& lost = drawing.rects.back();
  ASSERT_EQ(lost.state, S::Lost);
  const QImage image = track.grab().toImage();
  const int y = image.height() / 2;
  EXPECT_EQ(image.pixelColor(static_cast<int>(lost.x) + 1, y), Colour(kLostColour));
  EXPECT_EQ(image.pixelColor(static_cast<int>(lost.x) - 2, y), Colour(kLockColour));
  EXPECT_EQ(view.findChild<QLabel*>("TimelineTitle")->text(), "Stream 1 - channel 2 PCM");
}

// A short run in the dialog: nothing about quality shows while the run gives no record;
// given one, each stream's timeline and figures show below the grids.
TEST(TimelineView, TheConversionDialogShowsTheTimelinesOfAQualityRecord) {
  LogSession log;
  SynthOptions options;
  options.duration_seconds = 1.0;
  options.pcm.assign(1, SynthPcmStream{});
  const std::string recording = log.dir().File("flight.c10");
  ASSERT_TRUE(WriteSyntheticRecording(options, recording).ok);
  ScriptedUserInterface boxes;
  RecordingSpeaker speaker;
  Operator op(&log.log(), &boxes, &speaker);
  auto state = std::make_unique<RunState>(op);
  ConvertRequest request;
  request.recording = recording;
  request.project = log.dir().File("quality.prj");
  request.channels = {{2, false}};
  ASSERT_TRUE(SetUpConversion(*state, request).ok());

  gui::TFileProcessorDlg conversion(ConversionRun::Open(*state));
  bool checked = false;
  WhenModal<gui::TFileProcessorDlg>([&](gui::TFileProcessorDlg& shown) {
    WhenReady(
        "the end of the run", [&shown] { return shown.finished_running(); },
        [&] {
          checked = true;
          // The run's own record is shown at its end: one stream, in lock.
          ASSERT_TRUE(shown.run().summary().quality);
          EXPECT_EQ(shown.run().summary().quality->streams.size(), 1U);
          auto* own = shown.findChild<QGroupBox*>("GroupDataQuality");
          ASSERT_NE(own, nullptr);
          EXPECT_NE(own->findChild<gui::StreamTimelineView*>("TimelineStream1"), nullptr);
          EXPECT_EQ(own->findChild<gui::StreamTimelineView*>("TimelineStream2"), nullptr);

          // Another record takes its place.

          const QualityRecord record = SampleQualityRecord();
          shown.ShowQuality(record);
          QApplication::processEvents();
          auto* group = shown.findChild<QGroupBox*>("GroupDataQuality");
          ASSERT_NE(group, nullptr);
          EXPECT_TRUE(group->isVisible());
          auto* first = group->findChild<gui::StreamTimelineView*>("TimelineStream1");
          auto* second = group->findChild<gui::StreamTimelineView*>("TimelineStream2");
          ASSERT_NE(first, nullptr);
          ASSERT_NE(second, nullptr);
          EXPECT_EQ(first->findChild<QLabel*>("Figure In lock")->text(), "99.83 %");
          EXPECT_EQ(first->findChild<QLabel*>("Figure Missing")->text(),
                    "5200 (5000 without data)");
          // Stream 1 over 120 s: in lock at 10 s, no data from 60 s to 65 s.
          EXPECT_EQ(TrackColour(first->track(), 10.0 / 120.0), Colour(kLockColour));
          EXPECT_EQ(TrackColour(first->track(), 62.5 / 120.0), Colour(kNoDataColour));
          // Stream 2 has no data for its first 5 s, then its noisy start merged.
          EXPECT_EQ(TrackColour(second->track(), 2.0 / 120.0), Colour(kNoDataColour));
          EXPECT_EQ(TrackColour(second->track(), 12.0 / 120.0), Colour(kMixedColour));
          Screenshot(shown, "conversion-timeline");

          shown.ShowQuality(record);  // replaces, does not add
          EXPECT_EQ(shown.findChildren<QGroupBox*>("GroupDataQuality").size(), 1);
          shown.findChild<QPushButton*>("ButtonAccept")->click();
        });
  });
  conversion.exec();
  conversion.Finish();
  EXPECT_TRUE(checked);
  EXPECT_FALSE(AnyTimedOut());
  DisarmAll();
}

}  // namespace
}  // namespace tessel::test
