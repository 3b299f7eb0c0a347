// The GUI tests' entry: a QApplication for the widgets, on the offscreen platform unless
// another is asked for (the screenshot script runs them under Xvfb).
#include <gtest/gtest.h>

#include <QApplication>

namespace {

// The offscreen platform says once per fixed-size window that it cannot pass size hints
// on; that says nothing about the program.
QtMessageHandler g_default_handler = nullptr;

void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("propagateSizeHints"))) return;
  if (g_default_handler != nullptr) g_default_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (as the build does to register them) needs no widgets.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  g_default_handler = qInstallMessageHandler(QuietMessages);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
