#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "dxf/error_number.h"
#include "platform/read_at.h"

namespace tessmend {

bool readsAtOffsets(std::FILE* file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
}

std::size_t readAt(std::FILE* file, std::uint64_t offset, char* buffer, std::size_t size,
                   int& error) {
  const int fd = fileno(file);
  std::size_t got = 0;
  // A read may stop short of what was asked while more follows, or be interrupted by a signal.
  while (got < size) {
    if (offset + got > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
    const ssize_t n = pread(fd, buffer + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errnoOr(EIO);
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace tessmend
