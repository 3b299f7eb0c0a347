// tessel: the desktop application. --help and --version answer without a display;
// otherwise one copy runs per start directory (the current directory, or the state
// directory after a start from the desktop), the window's model starts up (log, options,
// databases), a recording named on the command line is loaded, the window runs until it
// is closed, and the model shuts down in order.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/gui_command_line.h"
#include "dialogs/main_window.h"
#include "dialogs/start_directory.h"
#include "icon.h"
#include "main_window_view.h"
#include "qt_ui.h"
#include "support/version.h"

namespace {

// The application; an exception that escapes an event handler (Qt cannot carry one
// through its event loop) ends the program through the main window, which saves the
// options and closes the log first.
class Application final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      if (window_ != nullptr) window_->EndAbnormally();
      std::abort();
    }
  }
  void set_window(tessel::MainWindow* window) { window_ = window; }

 private:
  tessel::MainWindow* window_ = nullptr;
};

// The arguments after the program name, as the file system spells them.
std::vector<std::string> Arguments(const QStringList& list) {
  std::vector<std::string> arguments;
  for (qsizetype i = 1; i < list.size(); ++i)
    arguments.push_back(QFile::encodeName(list[i]).toStdString());
  return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before the toolkit starts: it needs a display, help2man and a terminal
  // without one do not have it.
  const tessel::GuiCommandLine early =
      tessel::ParseGuiCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  if (early.action == tessel::GuiCommandLine::Action::Help) {
    std::fputs(tessel::GuiHelpText().c_str(), stdout);
    return EXIT_SUCCESS;
  }
  if (early.action == tessel::GuiCommandLine::Action::Version) {
    std::fputs(tessel::GuiVersionText().c_str(), stdout);
    return EXIT_SUCCESS;
  }

  Application app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(tessel::kProgramName));
  QApplication::setApplicationVersion(QString::fromLatin1(tessel::kProgramVersion));
  QApplication::setWindowIcon(tessel::gui::TesselIcon());
  // The toolkit has taken its own options out by now.
  const tessel::GuiCommandLine line =
      tessel::ParseGuiCommandLine(Arguments(QApplication::arguments()));
  if (line.action == tessel::GuiCommandLine::Action::Error) {
    std::fputs(tessel::GuiUsageErrorText(line.error).c_str(), stderr);
    return 2;
  }
  // A relative name means the directory the program was started from, which the start
  // directory may replace.
  std::string recording = line.recording;
  if (!recording.empty()) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(recording, ignored);
    if (!absolute.empty()) recording = absolute.string();
  }
  const tessel::StartDirectoryChoice start = tessel::ChooseProcessStartDirectory();
  const std::string start_problem = tessel::EnterStartDirectory(start);

  tessel::gui::QtUserInterface ui;
  tessel::gui::QtSpeaker speaker;
  tessel::gui::QtProcessStarter starter;
  const std::string program_directory = tessel::gui::ProgramDirectory();

  tessel::MainWindow window(starter, program_directory, &ui, &speaker);
  if (start.moved && start_problem.empty()) window.set_files_directory(start.files_directory);
  if (!window.FormCreate()) {
    // Another copy runs: end at once, saving and logging nothing.
    std::_Exit(EXIT_FAILURE);
  }
  app.set_window(&window);
  if (!start_problem.empty()) {
    window.op().Warning("CANNOT USE THE STATE DIRECTORY: " + start_problem +
                            ". The options and the log are in " + window.start_directory() + ".",
                        1, true);
  }
  int status = 0;
  {
    tessel::gui::TTesselMainForm form(window, starter, program_directory);
    form.show();
    if (!recording.empty()) {
      // Once the window is on screen, as if File > Load had picked the file.
      QTimer::singleShot(0, &form, [&form, recording] { form.LoadFile(recording); });
    }
    status = QApplication::exec();
  }
  window.ShutDown();
  app.set_window(nullptr);
  return status;
}
