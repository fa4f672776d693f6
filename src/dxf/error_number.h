// The errno value a failed C library call left, for the calls that may leave none.
#pragma once

#include <cerrno>

namespace tessmend {

// The current errno, or `fallback` when the failed call left it 0 (stdio need not set it).
inline int errnoOr(int fallback) {
  return errno != 0 ? errno : fallback;
}

}  // namespace tessmend
