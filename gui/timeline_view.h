// One stream's lock timeline on screen: its title, the track with its stretches (the
// colours of the HTML page: green in lock, red lost, grey no data, amber merged, dark
// the skipped file ranges; each stretch tells its times and counts as a tool tip) and
// its figures. The geometry comes from the toolkit-free DrawStreamTimeline.
#pragma once

#include <QWidget>

#include "run/quality_record.h"
#include "run/timeline_drawing.h"

namespace tessel::gui {

// The track alone: paints the drawing for its current width.
class TimelineTrack final : public QWidget {
 public:
  TimelineTrack(const QualityRecord& record, const StreamQuality& stream, const TimeSpan& span,
                QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The drawing for the current width.
  TimelineDrawing Drawing() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QualityRecord record_;  // the recording part only; the stream is kept beside it
  StreamQuality stream_;
  TimeSpan span_;
};

// Title, track and figures of one stream.
class StreamTimelineView final : public QWidget {
 public:
  StreamTimelineView(const QualityRecord& record, const StreamQuality& stream,
                     const TimeSpan& span, QWidget* parent = nullptr);

  TimelineTrack& track() const { return *track_; }

 private:
  TimelineTrack* track_ = nullptr;
};

}  // namespace tessel::gui
