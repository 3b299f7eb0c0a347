// The conversion dialog.
#include "conversion_view.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <string>
#include <utility>
#include <vector>

#include "run/timeline_drawing.h"
#include "timeline_view.h"

namespace tessel::gui {

namespace {

// A read-only grid: row 0 of the display is the header; every other row is a line.
template <std::size_t Rows, std::size_t Columns>
QTableWidget* MakeGrid(const char* name,
                       const std::array<std::array<std::string, Columns>, Rows>& texts,
                       QWidget* parent) {
  auto* grid = new QTableWidget(static_cast<int>(Rows) - 1, static_cast<int>(Columns), parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->setFocusPolicy(Qt::NoFocus);
  grid->verticalHeader()->setVisible(false);
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QStringList headings;
  for (const std::string& heading : texts[0]) headings << QString::fromStdString(heading);
  grid->setHorizontalHeaderLabels(headings);
  grid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  for (int row = 1; row < static_cast<int>(Rows); ++row) {
    for (int column = 0; column < static_cast<int>(Columns); ++column) {
      grid->setItem(row - 1, column, new QTableWidgetItem);
    }
  }
  return grid;
}

template <std::size_t Rows, std::size_t Columns>
void FillGrid(QTableWidget& grid, const std::array<std::array<std::string, Columns>, Rows>& texts) {
  for (int row = 1; row < static_cast<int>(Rows); ++row) {
    for (int column = 0; column < static_cast<int>(Columns); ++column) {
      const QString text = QString::fromStdString(
          texts[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
      QTableWidgetItem* item = grid.item(row - 1, column);
      if (item->text() != text) item->setText(text);
    }
  }
}

// Sizes each column for its widest expected text (`samples`, one per column) or its
// heading, and the grid for all its cells without scroll bars.
void FitGrid(QTableWidget& grid, const std::vector<std::string>& samples) {
  for (int column = 0; column < grid.columnCount(); ++column) {
    grid.item(0, column)->setText(
        QString::fromStdString(samples[static_cast<std::size_t>(column)]));
  }
  grid.resizeColumnsToContents();
  int width = 2 * grid.frameWidth();
  for (int column = 0; column < grid.columnCount(); ++column) width += grid.columnWidth(column);
  int height = grid.horizontalHeader()->sizeHint().height() + 2 * grid.frameWidth();
  for (int row = 0; row < grid.rowCount(); ++row) height += grid.rowHeight(row);
  grid.setFixedSize(width + 4, height + 2);
}

QLabel* ValueLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  label->setFrameShape(QFrame::StyledPanel);
  return label;
}

}  // namespace

TFileProcessorDlg::TFileProcessorDlg(std::unique_ptr<ConversionRun> run, QWidget* parent)
    : QDialog(parent), run_(std::move(run)) {
  setObjectName(QStringLiteral("FileProcessorDlg"));
  const ConversionDisplay& d = run_->display();
  auto* layout = new QVBoxLayout(this);

  auto* channels = new QGroupBox(QStringLiteral("Channel Stats"), this);
  auto* channel_layout = new QVBoxLayout(channels);
  channel_grid_ = MakeGrid("GridChStats", d.channel_grid, channels);
  channel_layout->addWidget(channel_grid_);
  auto* packets_row = new QHBoxLayout;
  packets_row->addWidget(new QLabel(QStringLiteral("Num Ch 10 Pkts"), channels));
  packets_ = ValueLabel("LabelNumCh10Pkts", channels);
  packets_row->addWidget(packets_);
  packets_row->addStretch(1);
  channel_layout->addLayout(packets_row);
  layout->addWidget(channels);

  auto* streams = new QGroupBox(QStringLiteral("Stream Stats"), this);
  auto* stream_layout = new QVBoxLayout(streams);
  stream_grid_ = MakeGrid("GridStreamStats", d.stream_grid, streams);
  stream_layout->addWidget(stream_grid_);
  layout->addWidget(streams);

  auto* status = new QGridLayout;
  status->addWidget(new QLabel(QStringLiteral("IRIG Time"), this), 0, 0);
  irig_time_ = ValueLabel("LabelIrigTime", this);
  status->addWidget(irig_time_, 0, 1);
  status->addWidget(new QLabel(QStringLiteral("Percent Processed"), this), 1, 0);
  percent_bar_ = new QScrollBar(Qt::Horizontal, this);
  percent_bar_->setObjectName(QStringLiteral("ScrollBarPctProcessed"));
  percent_bar_->setToolTip(QStringLiteral("Percent Processed"));
  percent_bar_->setRange(0, 100);
  percent_bar_->setEnabled(false);
  status->addWidget(percent_bar_, 1, 1);
  percent_ = ValueLabel("LabelPctProcessed", this);
  status->addWidget(percent_, 1, 2);
  bitrate_ = ValueLabel("LabelProcessedBitrate", this);
  status->addWidget(bitrate_, 2, 0, 1, 3);
  status->setColumnStretch(1, 1);
  layout->addLayout(status);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  abort_ = new QPushButton(QStringLiteral("Abort"), this);
  abort_->setObjectName(QStringLiteral("ButtonAbort"));
  accept_ = new QPushButton(QStringLiteral("Accept"), this);
  accept_->setObjectName(QStringLiteral("ButtonAccept"));
  buttons->addWidget(abort_);
  buttons->addWidget(accept_);
  layout->addLayout(buttons);
  connect(abort_, &QPushButton::clicked, this, [this] {
    run_->RequestAbort();
    abort_->hide();
  });
  connect(accept_, &QPushButton::clicked, this, [this] { accept(); });

  // Size the columns for the widest texts a run shows, not for the first empty cells.
  const std::string toy = "000:00:00:00.000000";
  const std::string count(12, '0');
  FitGrid(*channel_grid_, {"0x40 MPEG-2 Video F0", "0x0000001A", "00000", toy, count});
  FitGrid(*stream_grid_, {"00", "000000.00", "000000.00", toy, "SEARCH", count, count});
  ShowDisplay(d);
}

TFileProcessorDlg::~TFileProcessorDlg() = default;

void TFileProcessorDlg::Finish() {
  if (run_) run_->Finish();
}

void TFileProcessorDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  QTimer::singleShot(0, this, [this] { ConversionLoop(); });
}

void TFileProcessorDlg::ConversionLoop() {
  run_->Run([this](const ConversionDisplay& display) {
    ShowDisplay(display);
    return true;
  });
  ShowDisplay(run_->display());
  if (run_->summary().quality) ShowQuality(*run_->summary().quality);
  ran_ = true;
  if (close_requested_) QDialog::done(close_result_);
}

void TFileProcessorDlg::done(int result) {
  if (run_->running()) {
    // The loop runs inside this dialog's event handling: stop it, then close.
    close_requested_ = true;
    close_result_ = result;
    run_->RequestAbort();
    return;
  }
  QDialog::done(result);
}

void TFileProcessorDlg::ShowQuality(const QualityRecord& record) {
  delete quality_;
  quality_ = new QGroupBox(QStringLiteral("Data Quality"), this);
  quality_->setObjectName(QStringLiteral("GroupDataQuality"));
  auto* box = new QVBoxLayout(quality_);
  QString legend;
  for (TimelineState state : {TimelineState::Lock, TimelineState::Lost, TimelineState::NoData,
                              TimelineState::Mixed}) {
    legend += QStringLiteral("<span style=\"color:%1\">&#9632;</span> %2&nbsp;&nbsp; ")
                  .arg(QString::fromStdString(ColourText(TimelineColour(state))),
                       QString::fromStdString(TimelineStateLabel(state)));
  }
  legend += QStringLiteral("<span style=\"color:%1\">&#9632;</span> skipped file range")
                .arg(QString::fromStdString(ColourText(kSkipColour)));
  auto* legend_label = new QLabel(legend, quality_);
  legend_label->setObjectName(QStringLiteral("LabelTimelineLegend"));
  box->addWidget(legend_label);
  const std::optional<TimeSpan> span = QualityTimeSpan(record);
  for (const StreamQuality& stream : record.streams) {
    if (span) {
      box->addWidget(new StreamTimelineView(record, stream, *span, quality_));
    } else {
      box->addWidget(new QLabel(QStringLiteral("Stream %1: no time known, no timeline to draw")
                                    .arg(stream.stream),
                                quality_));
    }
  }
  // Below the grids, above the IRIG time and the buttons.
  if (auto* box_layout = qobject_cast<QVBoxLayout*>(layout())) {
    box_layout->insertWidget(2, quality_);
  } else {
    layout()->addWidget(quality_);
  }
  adjustSize();
}

void TFileProcessorDlg::ShowDisplay(const ConversionDisplay& display) {
  if (windowTitle() != QString::fromStdString(display.caption)) {
    setWindowTitle(QString::fromStdString(display.caption));
  }
  packets_->setText(QString::fromStdString(display.packets_text));
  FillGrid(*channel_grid_, display.channel_grid);
  FillGrid(*stream_grid_, display.stream_grid);
  irig_time_->setText(QString::fromStdString(display.irig_time_text));
  percent_bar_->setValue(display.percent_position);
  percent_->setText(QString::fromStdString(display.percent_text));
  bitrate_->setText(QString::fromStdString(display.bitrate_text));
  abort_->setVisible(display.abort_visible);
}

}  // namespace tessel::gui
