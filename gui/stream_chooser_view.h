// The stream chooser dialog ("Ch10 Stream Chooser", TStreamChooserDlg) over the
// toolkit-free StreamChooser: the stream grid with its pop-up menu, the help text, the
// number of streams, and the embedded TMATS recorder display.
#pragma once

#include <QDialog>

#include "dialogs/stream_chooser.h"

class QLabel;
class QMenu;
class QTableWidget;

namespace tessel::gui {

class TStreamChooserDlg final : public QDialog {
 public:
  TStreamChooserDlg(StreamChooser& chooser, QWidget* parent = nullptr);

  // Rebuilds the pop-up menu for the current stream (what a right click shows).
  QMenu& PopupMenuStreams();
  QTableWidget& GridStreamSelect() { return *grid_; }
  // Rewrites the grid, the stream count and the menu caption from the chooser.
  void RefreshView();

 protected:
  // The grid's keys: Enter runs the current cell's action (and does not reach the
  // dialog's default button), Menu and Shift+F10 open the pop-up menu at the current
  // cell.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void GridStreamSelectCell(int row);
  // Enter or a double click on a cell (StreamChooser::CellActionAt).
  void RunCellAction(int row, int column);
  // The pop-up menu (or, with `data_types_only`, its data type sub-menu) at `cell`.
  void PopUpAt(const QRect& cell, bool data_types_only);

  StreamChooser& chooser_;
  QTableWidget* grid_ = nullptr;
  QLabel* num_streams_ = nullptr;
  QMenu* popup_ = nullptr;
  bool refreshing_ = false;
};

// The TMATS recorder display ("TMATS Recorder Info", TTmatsRecorderDisplayForm): its
// help text and the grid of the recorder's channels.
class TTmatsRecorderDisplayForm final : public QWidget {
 public:
  TTmatsRecorderDisplayForm(const std::vector<std::array<std::string, 4>>& rows,
                            QWidget* parent = nullptr);
};

}  // namespace tessel::gui
