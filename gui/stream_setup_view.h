// The stream setup dialog ("Stream Setup Info", TStreamSetupDlg): one tab per chosen
// stream, each holding that stream's PCM stream info page (TPcmStreamInfoMmiForm) with
// its two panels, their pop-up menus and the G Mode check box.
#pragma once

#include <QDialog>
#include <QGridLayout>
#include <QWidget>
#include <map>
#include <string>

#include "dialogs/stream_setup_dialog.h"

class QCheckBox;
class QLabel;
class QMenu;
class QTabWidget;

namespace tessel::gui {

class TPcmStreamInfoMmiForm final : public QWidget {
 public:
  TPcmStreamInfoMmiForm(PcmStreamInfoPage& page, QWidget* parent = nullptr);

  // Rebuilt pop-up menus of the left ("Decom Setup") and right ("Pdbase Setup") panels.
  QMenu& PopupMenuDecomSetup();
  QMenu& MenuPdbaseSetup();
  // Rewrites every label and the check box from the page.
  void RefreshView();
  PcmStreamInfoPage& page() { return page_; }

 private:
  void RunItem(const MenuItemSpec& item);

  PcmStreamInfoPage& page_;
  QLabel* channel_info_ = nullptr;
  std::map<std::string, QLabel*> values_;
  QCheckBox* gmode_ = nullptr;
  QMenu* decom_menu_ = nullptr;
  QMenu* pdbase_menu_ = nullptr;
  bool refreshing_ = false;
};

class TStreamSetupDlg final : public QDialog {
 public:
  TStreamSetupDlg(StreamSetupDialog& dialog, QWidget* parent = nullptr);

  QTabWidget& PageControlPcmInfo() { return *tabs_; }
  // The page view on tab `tab`, or nullptr.
  TPcmStreamInfoMmiForm* PageView(int tab);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The time window fields (From, To) and the recording's first and last IRIG time.
  QGridLayout* WindowRow();

  StreamSetupDialog& dialog_;
  QTabWidget* tabs_ = nullptr;
  QLabel* file_label_ = nullptr;
  bool shown_ = false;
};

}  // namespace tessel::gui
