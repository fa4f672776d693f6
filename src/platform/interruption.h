// What the batch run tells whoever ends the process on an interruption, so that no temporary
// output file is left behind.
#pragma once

#include "platform/open_folder.h"

namespace tessmend {

// Brackets every change to the set of temporary files: between enter() and leave() an
// interruption waits, and leave() names the temporary file that exists from then on, `name` in
// `folder`, which stays open until the next enter(); nullptr for none. The program implements it
// with its signal handlers; a library caller that has none passes nothing.
class InterruptionGuard {
 public:
  virtual void enter() = 0;
  virtual void leave(const OpenFolder* folder, const char* name) = 0;

 protected:
  ~InterruptionGuard() = default;
};

}  // namespace tessmend
