#include "interrupts.h"

#include <array>
#include <csignal>

namespace tessel::cli {

namespace {

constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

volatile std::sig_atomic_t g_signal = 0;
std::array<struct sigaction, kStopSignals.size()> g_previous{};

extern "C" void OnStopSignal(int number) {
  if (g_signal == 0) g_signal = number;
}

}  // namespace

InterruptScope::InterruptScope() {
  g_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes start again; the run looks at the flag itself.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i)
    sigaction(kStopSignals[i], &action, &g_previous[i]);
}

InterruptScope::~InterruptScope() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i)
    sigaction(kStopSignals[i], &g_previous[i], nullptr);
}

int ReceivedSignal() {
  return g_signal;
}

}  // namespace tessel::cli
