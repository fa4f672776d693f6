/*
 * Does nothing, so that callers need no system check of their own.
 */
#include "platform/stream_mode.h"

namespace tessmend {

void setBinaryMode(std::FILE*) {}

}  // namespace tessmend
