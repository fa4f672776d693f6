// The program's answer to an interruption: every temporary output file goes, then the process
// ends as the interruption would have ended it.
#pragma once

#include <cstddef>

#include "platform/interruption.h"

namespace tessmend {

// Catches SIGINT, SIGTERM and SIGHUP, and the other signals that end a process by default
// (SIGPIPE, SIGQUIT, SIGALRM, SIGXCPU, SIGXFSZ), or on Windows the console's control events;
// on any of them it removes the temporary file of every slot and then ends the process by the
// same signal (exit code STATUS_CONTROL_C_EXIT on Windows). A signal ignored at start stays
// ignored. On POSIX the signals are blocked in the constructing thread, and so in every thread
// it starts later, and one thread of the object's own waits for them; the two that a write
// raises in the writing thread (SIGPIPE, SIGXFSZ) are handed to that thread. One object serves
// the process: construct it in main before any other thread. The destructor puts the earlier
// actions and mask back.
class InterruptCleanup final : public InterruptionGuard {
 public:
  InterruptCleanup();
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  // Slot 0.
  void enter() override;
  void leave(const OpenFolder* folder, const char* name) override;

  // The guard of slot `index` (slot 0 is this object), made on first call. Threads that make
  // temporary files at the same time each use a slot of their own: between a slot's enter() and
  // leave() the cleanup waits, and other slots do not.
  InterruptionGuard& slot(std::size_t index);

 private:
  InterruptionGuard* first_ = nullptr;
};

}  // namespace tessmend
