/*
 * Passes the guard calls on to slot 0, which the constructor makes.
 */
#include "platform/interrupt_cleanup.h"

namespace tessmend {

void InterruptCleanup::enter() {
  first_->enter();
}

void InterruptCleanup::leave(const OpenFolder* folder, const char* name) {
  first_->leave(folder, name);
}

}  // namespace tessmend
