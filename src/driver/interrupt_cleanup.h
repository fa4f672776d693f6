// The program's answer to an interruption: the temporary output file goes, then the process
// ends as the interruption would have ended it.
#pragma once

#include "driver/interruption.h"

namespace tessmend {

// Installs handlers for SIGINT, SIGTERM and SIGHUP, and for the other signals that end a process
// by default (SIGPIPE, SIGQUIT, SIGALRM, SIGXCPU, SIGXFSZ), or on Windows for the console's
// control events, that remove the temporary file named by the last leave() and then end the process
// by the same signal (exit code STATUS_CONTROL_C_EXIT on Windows). A signal ignored at start stays
// ignored. The handlers see only a fixed buffer and a flag, so one object serves the process;
// the destructor puts the earlier handlers back.
class InterruptCleanup final : public InterruptionGuard {
 public:
  InterruptCleanup();
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  void enter() override;
  void leave(const char* temporary) override;
};

}  // namespace tessmend
