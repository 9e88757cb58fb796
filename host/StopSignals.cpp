#include "StopSignals.h"

#include <csignal>
#include <iterator>

namespace host {

namespace {

// Every signal that ends the process by default and that a user or a tool sends to stop it.
constexpr int kStopSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE, SIGXFSZ,
                                SIGUSR1, SIGUSR2, SIGALRM, SIGQUIT};

volatile std::sig_atomic_t gCaught = 0;
int gDepth = 0;
struct sigaction gPrevious[std::size(kStopSignals)];

// Async-signal-safe: it writes one sig_atomic_t. Without SA_RESTART, a write that the signal
// interrupts returns, so that the render sees the signal at once.
extern "C" void OnStopSignal(int signal) {
  if (gCaught == 0)
    gCaught = signal;
}

} // namespace

StopSignalScope::StopSignalScope() {
  if (gDepth++ > 0)
    return;
  gCaught = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], nullptr, &gPrevious[i]);
    // One ignored on entry stays ignored, as nohup leaves SIGHUP for a render meant to outlive its
    // terminal.
    if (gPrevious[i].sa_handler != SIG_IGN)
      sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignalScope::~StopSignalScope() {
  if (--gDepth > 0)
    return;
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &gPrevious[i], nullptr);
}

int CaughtStopSignal() {
  return gCaught;
}

const volatile std::sig_atomic_t* StopSignalFlag() {
  return &gCaught;
}

std::string StopSignalMessage(int signal) {
  switch (signal) {
  case SIGINT:
    return "interrupted by SIGINT";
  case SIGTERM:
    return "interrupted by SIGTERM";
  case SIGHUP:
    return "interrupted by SIGHUP";
  case SIGPIPE:
    return "interrupted by SIGPIPE";
  case SIGUSR1:
    return "interrupted by SIGUSR1";
  case SIGUSR2:
    return "interrupted by SIGUSR2";
  case SIGALRM:
    return "interrupted by SIGALRM";
  case SIGQUIT:
    return "interrupted by SIGQUIT";
  case SIGXFSZ:
    return "stopped by SIGXFSZ: the output passed the file size limit";
  default:
    return "interrupted by signal " + std::to_string(signal);
  }
}

} // namespace host
