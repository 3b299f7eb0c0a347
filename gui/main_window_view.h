// The main window (TTesselMainForm) over the toolkit-free MainWindow: the file info
// panel, "Select File To Convert" or Convert, and the menus File, View, About and
// Debug Logging.
#pragma once

#include <QMainWindow>
#include <array>
#include <string>

#include "dialogs/main_window.h"

class QAction;
class QLabel;
class QPushButton;

namespace tessel::gui {

class TTesselMainForm final : public QMainWindow {
 public:
  // The window shows `window`'s display; FormCreate must have succeeded.
  TTesselMainForm(MainWindow& window, ProcessStarter& starter, std::string program_directory);

  // Rewrites the labels, the button, the check marks and the window's height.
  void RefreshView();
  // File, Load of a recording named at start: the chooser and the setup dialog open on
  // it without the file dialog.
  void LoadFile(const std::string& path);
  QAction& MenuFileLoad() { return *load_; }
  QAction& MenuErrorLog() { return *error_log_; }
  // The inert item under Error Log that says where the log is.
  QAction& MenuLogLocation() { return *log_location_; }
  QAction& About1() { return *about_; }
  QPushButton& ButtonConvert() { return *convert_; }
  QAction* DebugItem(int index) { return debug_[static_cast<std::size_t>(index)]; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void MenuFileLoadClick();
  LoadDialogs Dialogs();
  void ButtonConvertClick();

  MainWindow& window_;
  ProcessStarter& starter_;
  std::string program_directory_;
  QLabel* ch10_name_ = nullptr;
  QLabel* project_name_ = nullptr;
  QLabel* select_file_ = nullptr;
  QPushButton* convert_ = nullptr;
  QAction* load_ = nullptr;
  QAction* error_log_ = nullptr;
  QAction* log_location_ = nullptr;
  QAction* about_ = nullptr;
  std::array<QAction*, 6> debug_{};
};

}  // namespace tessel::gui
