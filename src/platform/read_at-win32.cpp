#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/read_at.h"
#include "platform/windows_error.h"

namespace tessmend {
namespace {

HANDLE handleOf(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// One ReadFile asks for at most this much.
constexpr DWORD kLargestRead = DWORD{1} << 30;

}  // namespace

bool readsAtOffsets(std::FILE* file) {
  const HANDLE handle = handleOf(file);
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

std::size_t readAt(std::FILE* file, std::uint64_t offset, char* buffer, std::size_t size,
                   int& error) {
  const HANDLE handle = handleOf(file);
  std::size_t got = 0;
  while (got < size) {
    const std::uint64_t at = offset + got;
    // The offset in the OVERLAPPED record makes the read positional; the handle's own position
    // is never used by the check.
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t left = size - got;
    const DWORD ask = left < kLargestRead ? static_cast<DWORD>(left) : kLargestRead;
    DWORD n = 0;
    if (!ReadFile(handle, buffer + got, ask, &n, &where)) {
      const DWORD failure = GetLastError();
      if (failure != ERROR_HANDLE_EOF) error = errnoOfWindowsError(failure);
      break;
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace tessmend
