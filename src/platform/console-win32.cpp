#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/windows_text.h"

namespace tessmend {
namespace {

// Old consoles refuse one write much larger than 64 KB.
constexpr std::size_t kConsoleChunk = 8192;

// A console shows UTF-16 as it is, whatever its code page, where bytes would be read in its
// code page (rarely UTF-8). Returns false when `console` is not a console: a file or a pipe
// gets the bytes.
bool writeToConsole(std::FILE* console, std::string_view line) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(console)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  std::fflush(console);
  const std::wstring text = wideText(line) + L"\r\n";
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t size = std::min(kConsoleChunk, text.size() - done);
    if (size < text.size() - done && IS_HIGH_SURROGATE(text[done + size - 1])) --size;
    DWORD written = 0;
    if (!WriteConsoleW(handle, text.data() + done, static_cast<DWORD>(size), &written, nullptr) ||
        written == 0) {
      break;
    }
    done += written;
  }
  return true;
}

}  // namespace

void writeReportLine(std::FILE* console, std::string_view line) {
  if (writeToConsole(console, line)) return;
  std::fwrite(line.data(), 1, line.size(), console);
  std::fputc('\n', console);
  std::fflush(console);
}

}  // namespace tessmend
