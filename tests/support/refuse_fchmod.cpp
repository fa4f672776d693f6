// Preloaded into a program (LD_PRELOAD), makes every fchmod fail as a file system that keeps no
// permission bits, or a file the process does not own, makes it fail.
#include <sys/stat.h>

#include <cerrno>

extern "C" int fchmod(int, mode_t) {
  errno = EPERM;
  return -1;
}
