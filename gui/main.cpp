// tessel: the desktop application. One copy runs per start directory; the window's
// model starts up (log, options, databases), the window runs until it is closed, and
// the model shuts down in order.
#include <QApplication>
#include <cstdlib>

#include "app/main_window.h"
#include "icon.h"
#include "main_window_view.h"
#include "qt_ui.h"
#include "support/version.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(tessel::kProgramName));
  QApplication::setApplicationVersion(QString::fromLatin1(tessel::kProgramVersion));
  QApplication::setWindowIcon(tessel::gui::TesselIcon());

  tessel::gui::QtUserInterface ui;
  tessel::ScopedUserInterface ui_scope(&ui);
  tessel::gui::QtSpeaker speaker;
  tessel::SetSpeaker(&speaker);
  tessel::gui::QtProcessStarter starter;
  const std::string program_directory = tessel::gui::ProgramDirectory();

  tessel::MainWindow window(starter, program_directory);
  if (!window.FormCreate()) {
    // Another copy runs: end at once, saving and logging nothing.
    std::_Exit(EXIT_FAILURE);
  }
  int status = 0;
  {
    tessel::gui::TTesselMainForm form(window, starter, program_directory);
    form.show();
    status = QApplication::exec();
  }
  window.ShutDown();
  tessel::SetSpeaker(nullptr);
  return status;
}
