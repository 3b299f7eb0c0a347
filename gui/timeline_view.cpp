// The stream timeline widgets.
#include "timeline_view.h"

#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

namespace tessel::gui {

namespace {

constexpr int kTrackHeight = 22;
constexpr int kFigureColumns = 4;  // label-value pairs per row

QColor Colour(std::uint32_t rgb) {
  return QColor::fromRgb(static_cast<QRgb>(rgb));
}

}  // namespace

TimelineTrack::TimelineTrack(const QualityRecord& record, const StreamQuality& stream,
                             const TimeSpan& span, QWidget* parent)
    : QWidget(parent), stream_(stream), span_(span) {
  setObjectName(QStringLiteral("TimelineTrack"));
  record_.recording = record.recording;
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TimelineTrack::sizeHint() const {
  return {600, kTrackHeight};
}

QSize TimelineTrack::minimumSizeHint() const {
  return {200, kTrackHeight};
}

TimelineDrawing TimelineTrack::Drawing() const {
  return DrawStreamTimeline(record_, stream_, span_, width());
}

void TimelineTrack::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Colour(kNoDataColour));
  const TimelineDrawing drawing = Drawing();
  const double h = height();
  for (const TimelineRect& r : drawing.rects) {
    painter.fillRect(QRectF(r.x, 0.0, r.width, h), Colour(r.colour));
  }
  for (const TimelineMark& m : drawing.marks) {
    painter.fillRect(QRectF(m.x, 0.0, m.width, h * kSkipMarkHeight), Colour(kSkipColour));
  }
}

bool TimelineTrack::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const double x = help->pos().x();
  const TimelineDrawing drawing = Drawing();
  std::string tip;
  // What is drawn last is on top: marks, then the stretches from the end.
  for (auto it = drawing.marks.rbegin(); tip.empty() && it != drawing.marks.rend(); ++it) {
    if (x >= it->x && x < it->x + it->width) tip = it->tip;
  }
  for (auto it = drawing.rects.rbegin(); tip.empty() && it != drawing.rects.rend(); ++it) {
    if (x >= it->x && x < it->x + it->width) tip = it->tip;
  }
  if (tip.empty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this);
  }
  return true;
}

StreamTimelineView::StreamTimelineView(const QualityRecord& record, const StreamQuality& stream,
                                       const TimeSpan& span, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("TimelineStream%1").arg(stream.stream));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 2, 0, 2);
  const TimelineDrawing drawing = DrawStreamTimeline(record, stream, span, 0.0);
  auto* title = new QLabel(QString::fromStdString(drawing.title), this);
  title->setObjectName(QStringLiteral("TimelineTitle"));
  layout->addWidget(title);
  track_ = new TimelineTrack(record, stream, span, this);
  layout->addWidget(track_);
  auto* figures = new QGridLayout;
  figures->setHorizontalSpacing(12);
  int index = 0;
  for (const auto& [label, value] : drawing.figures) {
    const int row = index / kFigureColumns;
    const int column = 2 * (index % kFigureColumns);
    auto* name = new QLabel(QString::fromStdString(label), this);
    auto* shown = new QLabel(QString::fromStdString(value), this);
    shown->setObjectName(QStringLiteral("Figure ") + QString::fromStdString(label));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figures->addWidget(name, row, column);
    figures->addWidget(shown, row, column + 1);
    ++index;
  }
  figures->setColumnStretch(2 * kFigureColumns - 1, 1);
  layout->addLayout(figures);
}

}  // namespace tessel::gui
