// The signals that end a render early (INT, TERM, HUP, PIPE, XFSZ, USR1, USR2, ALRM, QUIT): the handler only
// notes the signal, and the render stops at its next check, removes its temporary files and says why.
#pragma once

#include <csignal>
#include <string>

namespace host {

class StopSignalScope {
public:
  StopSignalScope();
  ~StopSignalScope();
  StopSignalScope(const StopSignalScope&) = delete;
  StopSignalScope& operator=(const StopSignalScope&) = delete;
};

// The first stop signal caught since the outermost scope began, or 0.
int CaughtStopSignal();
// The same, as the flag the handler raises, for loops that check it on every step.
const volatile std::sig_atomic_t* StopSignalFlag();
// "interrupted by SIGHUP" and the like.
std::string StopSignalMessage(int signal);

} // namespace host
