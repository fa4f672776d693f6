#include "dxf/line.h"

#include <cstring>

#include "dxf/decimal_number.h"

namespace tessmend {

int readLine(InputStream& in, std::string& line) {
  line.clear();
  // Nothing after a NUL reaches any user of the line, so it is skipped rather than stored: a
  // batch file full of NULs must not fill memory.
  bool cut = false;
  for (;;) {
    if (in.begin() == in.end() && !in.refill()) return 0;
    const char* first = in.begin();
    const char* last = in.end();
    const char* lf =
        static_cast<const char*>(std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
    const char* stop = lf != nullptr ? lf : last;
    if (!cut) {
      const char* nul = static_cast<const char*>(
          std::memchr(first, '\0', static_cast<std::size_t>(stop - first)));
      line.append(first, nul != nullptr ? nul : stop);
      cut = nul != nullptr;
    }
    if (lf != nullptr) {
      in.advance(lf + 1);
      // The CR just before an LF belongs to the line end, even when it came in the block before.
      if (!cut && !line.empty() && line.back() == '\r') line.pop_back();
      return 1;
    }
    in.advance(last);
  }
}

int readValueLine(InputStream& in, std::string& value) {
  DecimalNumber number;
  for (;;) {
    if (in.begin() == in.end() && !in.refill()) {
      value = number.text();
      return 0;
    }
    const char* first = in.begin();
    const char* last = in.end();
    const char* lf =
        static_cast<const char*>(std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
    // The rest of the line after the number is skipped unread.
    if (!number.ended()) number.scan(first, lf != nullptr ? lf : last);
    if (lf != nullptr) {
      in.advance(lf + 1);
      value = number.text();
      return 1;
    }
    in.advance(last);
  }
}

}  // namespace tessmend
