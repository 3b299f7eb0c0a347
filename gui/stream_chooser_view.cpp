// The stream chooser dialog and the TMATS recorder display.
#include "stream_chooser_view.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "menus.h"

namespace tessel::gui {

namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Lines>
QString JoinLines(const Lines& lines) {
  QStringList joined;
  for (std::string_view line : lines) joined << Text(line);
  return joined.join(QLatin1Char('\n'));
}

// A read-only grid whose header row is the table's horizontal header.
QTableWidget* MakeGrid(int rows, int columns, QWidget* parent) {
  auto* grid = new QTableWidget(rows, columns, parent);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->verticalHeader()->setVisible(false);
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

void SetCell(QTableWidget& grid, int row, int column, const std::string& text) {
  QTableWidgetItem* item = grid.item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    grid.setItem(row, column, item);
  }
  item->setText(QString::fromStdString(text));
}

// Room for every row of a grid without a scroll bar.
void FitRows(QTableWidget& grid) {
  int height = grid.horizontalHeader()->sizeHint().height() + 2 * grid.frameWidth();
  for (int row = 0; row < grid.rowCount(); ++row) height += grid.rowHeight(row);
  grid.setMinimumHeight(height);
}

}  // namespace

TTmatsRecorderDisplayForm::TTmatsRecorderDisplayForm(
    const std::vector<std::array<std::string, 4>>& rows, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("TmatsRecorderDisplayForm"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* help = new QPlainTextEdit(JoinLines(kRecorderDisplayHelpLines), this);
  help->setObjectName(QStringLiteral("MemoHelp"));
  help->setReadOnly(true);
  help->setLineWrapMode(QPlainTextEdit::NoWrap);
  help->setFixedHeight(help->fontMetrics().lineSpacing() * 8 + 12);
  layout->addWidget(help);

  const int channels = rows.empty() ? 0 : static_cast<int>(rows.size()) - 1;
  QTableWidget* grid = MakeGrid(channels, 4, this);
  grid->setObjectName(QStringLiteral("GridRecorderInfo"));
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  if (!rows.empty()) {
    QStringList headings;
    for (const std::string& heading : rows.front()) headings << QString::fromStdString(heading);
    grid->setHorizontalHeaderLabels(headings);
  }
  for (int row = 0; row < channels; ++row) {
    for (int column = 0; column < 4; ++column) {
      SetCell(*grid, row, column,
              rows[static_cast<std::size_t>(row) + 1][static_cast<std::size_t>(column)]);
    }
  }
  layout->addWidget(grid, 1);
  setMinimumWidth(help->fontMetrics().horizontalAdvance(Text(kRecorderDisplayHelpLines[4])) + 40);
}

TStreamChooserDlg::TStreamChooserDlg(StreamChooser& chooser, QWidget* parent)
    : QDialog(parent), chooser_(chooser) {
  setObjectName(QStringLiteral("StreamChooserDlg"));
  setWindowTitle(Text(StreamChooser::kCaption));
  auto* top = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  top->addLayout(columns, 1);

  auto* left = new QVBoxLayout;
  columns->addLayout(left);
  auto* help = new QLabel(JoinLines(StreamChooser::kHelpLines), this);
  help->setObjectName(QStringLiteral("LabelHelp"));
  left->addWidget(help);

  auto* panel = new QGroupBox(Text(StreamChooser::kConfigurationPanelCaption), this);
  panel->setObjectName(QStringLiteral("PanelStreamConfig"));
  auto* panel_layout = new QVBoxLayout(panel);
  auto* count_row = new QHBoxLayout;
  count_row->addWidget(new QLabel(Text(StreamChooser::kNumStreamsCaption), panel));
  num_streams_ = new QLabel(panel);
  num_streams_->setObjectName(QStringLiteral("LabelNumStreams"));
  count_row->addWidget(num_streams_);
  count_row->addStretch(1);
  panel_layout->addLayout(count_row);

  grid_ = MakeGrid(StreamChooser::kGridRows - 1, StreamChooser::kGridColumns, panel);
  grid_->setObjectName(QStringLiteral("GridStreamSelect"));
  QStringList headings;
  for (int column = 0; column < StreamChooser::kGridColumns; ++column) {
    headings << QString::fromStdString(chooser_.GridCell(0, column));
  }
  grid_->setHorizontalHeaderLabels(headings);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  grid_->setToolTip(QStringLiteral("Right click to set the number of streams and their channels"));
  panel_layout->addWidget(grid_);
  left->addWidget(panel, 1);

  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("PopupMenuStreams"));
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenuStreams().exec(grid_->viewport()->mapToGlobal(at));
  });
  // A click and the arrow keys both move the current cell, and so the current stream
  // (rows not in use cannot become current).
  connect(grid_, &QTableWidget::currentCellChanged, this,
          [this](int row, int /*column*/, int /*previous_row*/, int /*previous_column*/) {
            if (!refreshing_ && row >= 0) GridStreamSelectCell(row + 1);
          });
  connect(grid_, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { RunCellAction(row, column); });
  grid_->installEventFilter(this);

  auto* recorder = new QGroupBox(Text(kRecorderDisplayCaption), this);
  recorder->setObjectName(QStringLiteral("PanelRecorderInfo"));
  auto* recorder_layout = new QVBoxLayout(recorder);
  recorder_layout->addWidget(new TTmatsRecorderDisplayForm(chooser_.RecorderRows(), recorder));
  columns->addWidget(recorder, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* accept = new QPushButton(Text(StreamChooser::kAcceptCaption), this);
  accept->setObjectName(QStringLiteral("OKBtn"));
  auto* cancel = new QPushButton(Text(StreamChooser::kCancelCaption), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  buttons->addWidget(accept);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
  connect(accept, &QPushButton::clicked, this, [this] {
    chooser_.Accept();
    this->accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    chooser_.Cancel();
    this->reject();
  });
  // The close box (and Escape) close the dialog without Cancel: they count as Accept.

  RefreshView();
  FitRows(*grid_);
  resize(sizeHint().expandedTo(QSize(900, 0)));
}

QMenu& TStreamChooserDlg::PopupMenuStreams() {
  ClearMenuItems(*popup_);
  AddMenuItems(*popup_, chooser_.PopupMenu(), [this](const MenuItemSpec& item) {
    chooser_.RunMenuItem(item);
    RefreshView();
  });
  return *popup_;
}

bool TStreamChooserDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched != grid_) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    // Some platforms follow the Menu key with a context-menu event of their own: the
    // key has opened the menu already.
    return true;
  }
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const QModelIndex current = grid_->currentIndex();
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    if (current.isValid()) RunCellAction(current.row(), current.column());
    return true;
  }
  if (key->key() == Qt::Key_Menu ||
      (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
    PopUpAt(grid_->visualRect(current), false);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TStreamChooserDlg::RunCellAction(int row, int column) {
  GridStreamSelectCell(row + 1);
  switch (chooser_.CellActionAt(row + 1, column)) {
    case StreamChooser::CellAction::NumberOfStreams:
      chooser_.NumberOfStreamsClick();
      break;
    case StreamChooser::CellAction::DataTypeMenu:
      PopUpAt(grid_->visualRect(grid_->model()->index(row, column)), true);
      break;
    case StreamChooser::CellAction::ChannelId:
      chooser_.ChannelIdClick();
      break;
    case StreamChooser::CellAction::None:
      break;
  }
  RefreshView();
}

void TStreamChooserDlg::PopUpAt(const QRect& cell, bool data_types_only) {
  QMenu& menu = PopupMenuStreams();
  QMenu* shown = &menu;
  if (data_types_only) {
    shown = menu.findChild<QMenu*>(QStringLiteral("MenuRecorderDataType"));
    if (shown == nullptr) return;
  }
  // Below the cell's left edge, as a menu under the mouse would be.
  const QPoint at = cell.isValid() ? cell.bottomLeft() : QPoint(0, 0);
  shown->exec(grid_->viewport()->mapToGlobal(at));
}

void TStreamChooserDlg::GridStreamSelectCell(int row) {
  chooser_.SelectCell(row);
  RefreshView();
}

void TStreamChooserDlg::RefreshView() {
  if (refreshing_) return;
  refreshing_ = true;
  num_streams_->setText(QString::fromStdString(chooser_.NumStreamsText()));
  for (int row = 1; row < StreamChooser::kGridRows; ++row) {
    // Rows not in use cannot be selected: the arrow keys pass them by, a click does
    // nothing, and they show greyed.
    const Qt::ItemFlags flags =
        chooser_.RowInUse(row) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemFlags();
    for (int column = 0; column < StreamChooser::kGridColumns; ++column) {
      SetCell(*grid_, row - 1, column, chooser_.GridCell(row, column));
      grid_->item(row - 1, column)->setFlags(flags);
    }
  }
  // The selection follows the current stream; the current cell keeps its column for the
  // arrow keys (selecting a row makes its first cell current).
  const int column = std::max(grid_->currentColumn(), 0);
  grid_->selectRow(chooser_.current_stream());
  grid_->setCurrentCell(chooser_.current_stream(), column);
  refreshing_ = false;
}

}  // namespace tessel::gui
