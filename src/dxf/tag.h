// The tag search that finds entity names and group codes in DXF text.
#pragma once

#include <cstddef>
#include <string_view>

#include "dxf/input_stream.h"

namespace tessmend {

// Advances `in` past the next occurrence of `tag` and one more character (normally the LF that
// ends the tag's line). Returns 1 when found, 0 at the end of the input. Matching is exact and
// case-sensitive, and a character that breaks a partial match is not tried again as the start of
// a new one: "10" is not found in "110" but is in "210". `tag` must be non-empty and hold no CR,
// LF or Ctrl-Z.
int seekTag(InputStream& in, std::string_view tag);

// seekTag without its shortcut: the character-by-character search from where `in` stands.
int searchTag(InputStream& in, std::string_view tag);

// One step of the tag search: how many characters of `tag` are matched after `c`, when
// `matched` were before it. A character that breaks a partial match starts no new one.
constexpr std::size_t tagMatchAfter(std::string_view tag, std::size_t matched, char c) {
  return c == tag[matched] ? matched + 1 : 0;
}

// Whether the tag search finds `tag` in `text`, read as one piece of input: the same steps as
// searchTag.
bool holdsTag(std::string_view text, std::string_view tag);

// The usual layout is taken inline, without the general search: blanks at the start of the
// window, the tag, and the character after it in the same window (a CR LF counting as one, as
// InputStream::get reads it). Blanks cannot begin a match of a tag that does not start with
// one, so a tag found there is its first occurrence, just as the search would find it.
inline int seekTag(InputStream& in, std::string_view tag) {
  const char* p = in.begin();
  const char* const last = in.end();
  if (tag[0] != ' ') {
    while (p != last && *p == ' ') ++p;
  }
  // The tag, and two bytes after it to tell a CR LF from a lone CR.
  if (static_cast<std::size_t>(last - p) < tag.size() + 2 || p[0] != tag[0]) {
    return searchTag(in, tag);
  }
  for (std::size_t i = 1; i < tag.size(); ++i) {
    if (p[i] != tag[i]) return searchTag(in, tag);
  }
  p += tag.size();
  p += p[0] == '\r' && p[1] == '\n' ? 2 : 1;
  in.advance(p);
  return 1;
}

}  // namespace tessmend
