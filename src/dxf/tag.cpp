#include "dxf/tag.h"

#include <cassert>
#include <cstring>

namespace tessmend {
namespace {

// The usual layout, taken without the general search: blanks at the start of the window, the
// tag, and the character after it in the same window (a CR LF counting as one, as get() reads
// it). Blanks cannot begin a match of a tag that does not start with one, so a tag found there
// is its first occurrence, just as the search would find it.
bool takeTagAtWindowStart(InputStream& in, std::string_view tag) {
  const char* p = in.begin();
  const char* const last = in.end();
  if (tag[0] != ' ') {
    while (p != last && *p == ' ') ++p;
  }
  // The tag, and two bytes after it to tell a CR LF from a lone CR.
  if (static_cast<std::size_t>(last - p) < tag.size() + 2) return false;
  if (p[0] != tag[0] || std::memcmp(p + 1, tag.data() + 1, tag.size() - 1) != 0) return false;
  p += tag.size();
  p += p[0] == '\r' && p[1] == '\n' ? 2 : 1;
  in.advance(p);
  return true;
}

}  // namespace

int seekTag(InputStream& in, std::string_view tag) {
  assert(!tag.empty());
  assert(tag.find_first_of("\r\n\x1a") == std::string_view::npos);
  if (takeTagAtWindowStart(in, tag)) return 1;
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
        matched = *p == tag[matched] ? matched + 1 : 0;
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

}  // namespace tessmend
