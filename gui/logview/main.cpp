// tessel-logview: shows the log file given as its only argument and follows it as it
// grows (a poll every half second); a recreated log is shown from its start again.
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>

#include "icon.h"
#include "log_follower.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: tessel-logview LOGFILE\n");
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
