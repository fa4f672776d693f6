#include "dxf/tag.h"

#include <cassert>
#include <cstring>

namespace tessmend {
int searchTag(InputStream& in, std::string_view tag) {
  assert(!tag.empty());
  assert(tag.find_first_of("\r\n\x1a") == std::string_view::npos);
  // The tag holds no CR or LF, so comparing raw bytes gives the same matches as comparing
  // translated characters: a CR LF breaks a partial match just as the LF it stands for does.
  std::size_t matched = 0;
  for (;;) {
    if (in.begin() == in.end() && !in.refill()) return 0;
    const char* p = in.begin();
    const char* const last = in.end();
    while (p != last) {
      if (matched == 0) {
        // With no partial match open, only the tag's first character can start one.
        const void* hit = std::memchr(p, tag[0], static_cast<std::size_t>(last - p));
        if (hit == nullptr) {
          p = last;
          break;
        }
        p = static_cast<const char*>(hit) + 1;
        matched = 1;
      } else {
        matched = tagMatchAfter(tag, matched, *p);
        ++p;
      }
      if (matched == tag.size()) {
        in.advance(p);
        in.get();  // the character after the tag, normally its line end
        return 1;
      }
    }
    in.advance(p);
  }
}

bool holdsTag(std::string_view text, std::string_view tag) {
  std::size_t matched = 0;
  for (const char c : text) {
    matched = tagMatchAfter(tag, matched, c);
    if (matched == tag.size()) return true;
  }
  return false;
}

}  // namespace tessmend
