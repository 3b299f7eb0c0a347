// The stream chooser dialog ("Ch10 Stream Chooser", TStreamChooserDlg) over the
// toolkit-free StreamChooser: the stream grid with its pop-up menu, the help text, the
// number of streams, and the embedded TMATS recorder display.
#pragma once

#include <QDialog>

#include "app/stream_chooser.h"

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

 private:
  void GridStreamSelectCell(int row);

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
