// The conversion dialog (TFileProcessorDlg) over the toolkit-free ConversionRun: the
// "Channel Stats" and "Stream Stats" grids, the packet count, the IRIG time, the percent
// scroll bar and label, the bit-rate label, Abort and Accept.
//
// The run starts once the dialog is on screen (a queued call after the first show);
// the display is rewritten every 200 packets, which is also when Qt handles the Abort
// button. Closing the dialog during the run stops it first.
#pragma once

#include <QDialog>
#include <memory>

#include "run/conversion_run.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTableWidget;

namespace tessel::gui {

class TFileProcessorDlg final : public QDialog {
 public:
  // Shows `run` (opened by ConversionRun::Open); nothing runs before the first show.
  explicit TFileProcessorDlg(std::unique_ptr<ConversionRun> run, QWidget* parent = nullptr);
  ~TFileProcessorDlg() override;

  // Finishes the archives and closes the reader (done by the destructor otherwise).
  void Finish();
  bool finished_running() const { return ran_; }
  const ConversionRun& run() const { return *run_; }
  void done(int result) override;
  // Shows each stream's lock timeline with its figures below the grids ("Data Quality");
  // called at the end of the run when it gives a quality record. A second call replaces
  // what the first showed.
  void ShowQuality(const QualityRecord& record);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ConversionLoop();
  void ShowDisplay(const ConversionDisplay& display);

  std::unique_ptr<ConversionRun> run_;
  QTableWidget* channel_grid_ = nullptr;
  QTableWidget* stream_grid_ = nullptr;
  QLabel* packets_ = nullptr;
  QLabel* irig_time_ = nullptr;
  QScrollBar* percent_bar_ = nullptr;
  QLabel* percent_ = nullptr;
  QLabel* bitrate_ = nullptr;
  QPushButton* abort_ = nullptr;
  QPushButton* accept_ = nullptr;
  QGroupBox* quality_ = nullptr;
  bool started_ = false;
  bool ran_ = false;
  bool close_requested_ = false;
  int close_result_ = 0;
};

}  // namespace tessel::gui
