#include <windows.h>

#include "platform/windows_path.h"
#include "platform/windows_text.h"

namespace tessmend {
namespace {

// Without the prefix a path's full form must fit MAX_PATH characters with its terminating
// NUL, unless the system has long paths switched on and the program says it is aware of them
// (its manifest does; the switch is the machine's).
constexpr std::size_t kPlainLimit = MAX_PATH;

bool startsWith(const std::wstring& text, const wchar_t* start) {
  return text.compare(0, std::char_traits<wchar_t>::length(start), start) == 0;
}

}  // namespace

std::wstring systemPath(const std::string& path) {
  std::wstring wide = wideText(path);
  if (wide.empty() || startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) return wide;
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  // The size asked for counts the terminating NUL; a path the call cannot resolve is opened as
  // written, and the open tells why it fails.
  if (needed == 0 || needed <= kPlainLimit) return wide;
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return wide;
  full.resize(got);
  // The prefix turns off the resolving of `/`, `.` and `..`, which the full form has had.
  if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return wide;
}

}  // namespace tessmend
