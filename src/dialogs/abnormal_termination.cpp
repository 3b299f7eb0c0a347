// The handler of a fatal signal.
//
// A fatal signal may have struck inside an allocation or with a lock held: its handler
// only appends one fixed line to the open log with write(2) and re-raises the signal
// with the default action. std::terminate aborts, so an exception nothing caught ends
// here too. An exception that escapes the view's event handling is caught where the
// main window is at hand (MainWindow::EndAbnormally), which saves the options and
// closes the log like a normal shut-down.
#include <csignal>

#include "dialogs/main_window.h"
#include "support/log.h"

namespace tessel {

namespace {

constexpr char kSignalLine[] = "005001  FATAL SIGNAL - Abnormal Program Termination\r\n";
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

extern "C" void FatalSignalHandler(int signal_number) {
  LogWriteFromSignal(kSignalLine, sizeof kSignalLine - 1);
  // SA_RESETHAND has restored the default action; raising again ends the process with
  // the signal's own status (and core dump).
  std::raise(signal_number);
}

}  // namespace

void InstallFatalSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = FatalSignalHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  for (int signal_number : kFatalSignals) sigaction(signal_number, &action, nullptr);
}

}  // namespace tessel
