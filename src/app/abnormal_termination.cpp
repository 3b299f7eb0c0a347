// The handlers of an abnormal end: an uncaught exception, and fatal signals.
//
// An uncaught exception leaves the process in a state where ordinary code still runs,
// so the terminate handler saves the options and closes the log like a normal
// shut-down. A fatal signal may have struck inside an allocation or with a lock held:
// its handler only appends one fixed line to the log with write(2) and re-raises the
// signal with the default action.
#include <csignal>
#include <cstdlib>
#include <exception>

#include "app/main_window.h"
#include "support/clock.h"
#include "support/log.h"

namespace tessel {

namespace {

MainWindow* g_window = nullptr;

constexpr char kSignalLine[] = "005001  FATAL SIGNAL - Abnormal Program Termination\r\n";
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

extern "C" void FatalSignalHandler(int signal_number) {
  LogWriteFromSignal(kSignalLine, sizeof kSignalLine - 1);
  // SA_RESETHAND has restored the default action; raising again ends the process with
  // the signal's own status (and core dump).
  std::raise(signal_number);
}

}  // namespace

void AbnormalTermination() {
  // Only one pass: a failure inside the shut-down must not loop back here.
  static bool entered = false;
  if (!entered) {
    entered = true;
    BeepError();
    LogError("Abnormal Program Termination", 5000);
    if (g_window != nullptr) g_window->ShutDown();
  }
  // The shut-down closed the log; the signal handler finds no log to write to.
  std::abort();
}

void InstallAbnormalTermination(MainWindow& window) {
  g_window = &window;
  std::set_terminate(AbnormalTermination);
  struct sigaction action {};
  action.sa_handler = FatalSignalHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  for (int signal_number : kFatalSignals) sigaction(signal_number, &action, nullptr);
}

void ClearAbnormalTermination(const MainWindow& window) {
  if (g_window == &window) g_window = nullptr;
}

}  // namespace tessel
