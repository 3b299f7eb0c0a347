// tessel-logview: shows the log file given as its only argument and follows it as it
// grows (a poll every half second); a recreated log is shown from its start again.
// --help and --version answer without a display.
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>
#include <string>

#include "icon.h"
#include "log_follower.h"

namespace {

constexpr const char* kHelp =
    "Usage: tessel-logview LOGFILE\n"
    "Show the log of a Tessel run and follow it as it grows.\n"
    "\n"
    "The window shows LOGFILE from its start and adds what is written to it, twice a\n"
    "second; a log that is started anew (a new run of the program) is shown from its\n"
    "start again. The log's path is in the window's title and status line. tessel starts\n"
    "the viewer from View > Error Log and from the About box's View Logs button.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and the licence and exit\n"
    "  --             take the next argument as the log even when it starts with '-'\n";

constexpr const char* kVersion =
    "tessel-logview " TESSEL_VERSION
    "\n"
    "Copyright (c) The Tessel developers\n"
    "Licence: MIT (see the LICENSE file). Tessel is free software and comes with no\n"
    "warranty of any kind.\n";

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before the toolkit starts, which needs a display.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (argument == "--version" || argument == "-v") {
      std::fputs(kVersion, stdout);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QStringList arguments = QApplication::arguments();
  if (arguments.size() == 3 && arguments.at(1) == QStringLiteral("--")) arguments.removeAt(1);
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: tessel-logview LOGFILE\nTry 'tessel-logview --help'.\n");
    return 2;
  }
  QApplication::setWindowIcon(tessel::gui::TesselIcon());
  tessel::gui::LogFollower follower(arguments.at(1));

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Tessel Log - ") + follower.path());
  auto* text = new QPlainTextEdit(&window);
  text->setObjectName(QStringLiteral("LogText"));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // A log that runs for days stays bounded in the viewer.
  text->setMaximumBlockCount(200000);
  window.setCentralWidget(text);
  auto* status = new QLabel(&window);
  window.statusBar()->addWidget(status, 1);
  window.resize(1000, 600);

  auto poll = [&] {
    const tessel::gui::LogFollower::Update update = follower.Poll();
    if (update.restart) text->clear();
    status->setText(update.missing ? QStringLiteral("Waiting for ") + follower.path()
                                   : follower.path());
    if (update.text.isEmpty()) return;
    QScrollBar* bar = text->verticalScrollBar();
    const bool at_end = bar->value() == bar->maximum();
    text->moveCursor(QTextCursor::End);
    text->insertPlainText(update.text);
    if (at_end) bar->setValue(bar->maximum());
  };
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &window, poll);
  timer.start(500);
  poll();
  window.show();
  return QApplication::exec();
}
