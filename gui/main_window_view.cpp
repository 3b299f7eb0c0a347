// The main window.
#include "main_window_view.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "about_view.h"
#include "conversion_view.h"
#include "stream_chooser_view.h"
#include "stream_setup_view.h"

namespace tessel::gui {

namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TTesselMainForm::TTesselMainForm(MainWindow& window, ProcessStarter& starter,
                                 std::string program_directory)
    : window_(window), starter_(starter), program_directory_(std::move(program_directory)) {
  setObjectName(QStringLiteral("TesselMainForm"));
  setWindowTitle(QString::fromStdString(MainWindow::Caption()));
  // A fixed border with a minimise box only.
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("MenuFile"));
  load_ = file->addAction(QStringLiteral("Load"));
  load_->setObjectName(QStringLiteral("MenuFileLoad"));
  QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
  view->setObjectName(QStringLiteral("MenuView"));
  error_log_ = view->addAction(QStringLiteral("Error Log"));
  error_log_->setObjectName(QStringLiteral("MenuErrorLog"));
  // Where the log is, which a start from the desktop menu does not make plain.
  view->addSeparator();
  log_location_ = view->addAction(QString::fromStdString(window_.LogLocationText()));
  log_location_->setObjectName(QStringLiteral("MenuLogLocation"));
  log_location_->setEnabled(false);
  about_ = menuBar()->addAction(QStringLiteral("About"));
  about_->setObjectName(QStringLiteral("About1"));
  QAction* inert = menuBar()->addAction(QStringLiteral("_____"));
  inert->setObjectName(QStringLiteral("N2"));
  inert->setEnabled(false);
  QMenu* debug = menuBar()->addMenu(QStringLiteral("Debug Logging"));
  debug->setObjectName(QStringLiteral("DebugLogging1"));
  int item_index = 0;
  for (const MenuItemSpec& item : MainWindow::DebugMenu()) {
    if (item.separator) {
      debug->addSeparator()->setObjectName(QString::fromStdString(item.name));
      continue;
    }
    QAction* action = debug->addAction(QString::fromStdString(item.caption));
    action->setObjectName(QString::fromStdString(item.name));
    action->setCheckable(true);
    debug_[static_cast<std::size_t>(item_index++)] = action;
    // One handler for all six items, told apart by the sender's name.
    connect(action, &QAction::triggered, this, [this, action] {
      window_.MenuFirstPacketClick(action->objectName().toStdString());
      RefreshView();
    });
  }
  connect(load_, &QAction::triggered, this, [this] { MenuFileLoadClick(); });
  connect(error_log_, &QAction::triggered, this, [this] { window_.MenuErrorLogClick(); });
  connect(about_, &QAction::triggered, this, [this] {
    const MainWindow::AboutArguments a = window_.AboutBoxArguments();
    ShowAbout(starter_, window_.op(), program_directory_, a.product, a.version, a.program,
              a.log_directory, a.comments, this);
  });

  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  auto* panel = new QFrame(central);
  panel->setObjectName(QStringLiteral("PanelCh10Info"));
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  auto* grid = new QGridLayout(panel);
  auto* heading = new QLabel(Text(MainWindow::kFileInfoCaption), panel);
  heading->setObjectName(QStringLiteral("Label2"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  grid->addWidget(heading, 0, 0, 1, 2);
  grid->addWidget(new QLabel(Text(MainWindow::kCh10FilenameCaption), panel), 1, 0);
  ch10_name_ = new QLabel(panel);
  ch10_name_->setObjectName(QStringLiteral("LabelCh10Filename"));
  ch10_name_->setMinimumWidth(
      ch10_name_->fontMetrics().horizontalAdvance(QString(32, QLatin1Char('W'))) / 2);
  grid->addWidget(ch10_name_, 1, 1);
  grid->addWidget(new QLabel(Text(MainWindow::kProjectCaption), panel), 2, 0);
  project_name_ = new QLabel(panel);
  project_name_->setObjectName(QStringLiteral("LabelProjectName"));
  grid->addWidget(project_name_, 2, 1);

  select_file_ = new QLabel(Text(MainWindow::kSelectFileText), panel);
  select_file_->setObjectName(QStringLiteral("LabelSelectFile"));
  select_file_->setAlignment(Qt::AlignCenter);
  select_file_->setAutoFillBackground(true);
  QPalette warning = select_file_->palette();
  warning.setColor(QPalette::Window, Qt::red);
  warning.setColor(QPalette::WindowText, Qt::white);
  select_file_->setPalette(warning);
  select_file_->setFont(bold);
  select_file_->setMinimumHeight(select_file_->fontMetrics().height() * 2);
  grid->addWidget(select_file_, 3, 0, 1, 2);
  convert_ = new QPushButton(Text(MainWindow::kConvertCaption), panel);
  convert_->setObjectName(QStringLiteral("ButtonConvert"));
  convert_->setMinimumHeight(select_file_->minimumHeight());
  grid->addWidget(convert_, 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  outer->addWidget(panel);
  auto* leds = new QFrame(central);
  leds->setObjectName(QStringLiteral("PanelConvertProgressLeds"));
  outer->addWidget(leds);
  setCentralWidget(central);
  connect(convert_, &QPushButton::clicked, this, [this] { ButtonConvertClick(); });

  move(window_.window_left(), window_.window_top());
  RefreshView();
}

void TTesselMainForm::RefreshView() {
  window_.RefreshDisplay();
  const MainWindowDisplay& d = window_.display();
  ch10_name_->setText(QString::fromStdString(d.ch10_label));
  project_name_->setText(QString::fromStdString(d.project_label));
  select_file_->setVisible(d.select_file_visible);
  convert_->setVisible(d.convert_visible);
  for (std::size_t i = 0; i < debug_.size(); ++i) {
    if (debug_[i] != nullptr) debug_[i]->setChecked(d.debug_checks[i]);
  }
  // The window keeps the height of its panel: no empty space, nothing cut.
  adjustSize();
  setFixedSize(sizeHint());
}

LoadDialogs TTesselMainForm::Dialogs() {
  LoadDialogs dialogs;
  dialogs.after_reset = [this] { RefreshView(); };
  dialogs.chooser = [this](StreamChooser& chooser) {
    TStreamChooserDlg dialog(chooser, this);
    dialog.exec();
  };
  dialogs.setup = [this](StreamSetupDialog& setup) {
    TStreamSetupDlg dialog(setup, this);
    dialog.exec();
  };
  return dialogs;
}

void TTesselMainForm::MenuFileLoadClick() {
  window_.MenuFileLoadClick(Dialogs());
  RefreshView();
}

void TTesselMainForm::LoadFile(const std::string& path) {
  window_.LoadFile(path, Dialogs());
  RefreshView();
}

void TTesselMainForm::ButtonConvertClick() {
  window_.ButtonConvertClick([this](RunState& state) {
    TFileProcessorDlg dialog(ConversionRun::Open(state), this);
    dialog.exec();
    dialog.Finish();
  });
  RefreshView();
}

void TTesselMainForm::closeEvent(QCloseEvent* event) {
  window_.ShutDown(x(), y());
  event->accept();
}

}  // namespace tessel::gui
