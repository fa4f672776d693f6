// The tag search that finds entity names and group codes in DXF text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// How many bytes at the start of the window the inline search looks through at once.
constexpr std::size_t kTagLookAhead = 16;

// Where the first byte `c` lies among the kTagLookAhead bytes at p, or kTagLookAhead when none
// of them is `c`: two words compared at once, with no branch.
inline std::size_t firstOfLookAhead(const char* p, char c) {
#if defined(__GNUC__)
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fu;
  constexpr std::uint64_t kTop = 0x8080808080808080u;
  constexpr std::uint64_t kLast = std::uint64_t{1} << 63;
  const std::uint64_t wanted = 0x0101010101010101u * static_cast<unsigned char>(c);
  std::size_t at[2];
  for (std::size_t i = 0; i < 2; ++i) {
    std::uint64_t word;
    std::memcpy(&word, p + 8 * i, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);  // the first byte in memory lowest, as below
#endif
    // A byte of x is zero just where the word holds `c`, and only there its top bit ends up
    // clear: adding 0x7f to the low seven bits of a byte cannot carry into the next.
    const std::uint64_t x = word ^ wanted;
    const std::uint64_t marks = (~(((x & kLow7) + kLow7) | x) & kTop) >> 7;
    // Marks stand at bits 8j; bit 63 stands in for "none", which then counts as byte 8.
    at[i] = static_cast<std::size_t>(__builtin_ctzll(marks | kLast) + 1) / 8;
  }
  return at[0] == 8 ? 8 + at[1] : at[0];
#else
  const void* hit = std::memchr(p, c, kTagLookAhead);
  return hit == nullptr ? kTagLookAhead
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - p);
#endif
}

// The longest tag whose usual line, a blank, the tag and a CR LF, fits a word.
constexpr std::size_t kTagLineTagMax = 5;

// A mask of the first `count` (1..8) bytes of a word loaded from memory, on a little-endian
// machine.
constexpr std::uint64_t lowBytes(std::size_t count) {
  return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
}

// The usual layouts are taken inline, without the general search. Most often the window starts
// with blanks and the tag: blanks cannot begin a match of a tag that does not start with one, so
// a tag found there is its first occurrence. Next most often another line comes first, as a
// "0" before an entity's name or a layer before the first code: the tag is then looked for
// within the first kTagLookAhead bytes, and no partial match can open before the first byte that
// is the tag's first character, so a whole tag standing there is the first occurrence too. Either
// way the character after the tag must be in the window (a CR LF counting as one, as
// InputStream::get reads it).
inline int seekTag(InputStream& in, std::string_view tag) {
  const char* p = in.begin();
  const char* const last = in.end();
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // A group code's usual line, one blank, the code and its line end, tried first as one word:
  // for a tag of a few characters the compiler folds both patterns to constants.
  if (tag.size() <= kTagLineTagMax && tag[0] != ' ' && last - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    std::uint64_t line = ' ';
    for (std::size_t i = 0; i < tag.size(); ++i) {
      line |= std::uint64_t{static_cast<unsigned char>(tag[i])} << (8 * (i + 1));
    }
    const unsigned lineEnd = 8 * static_cast<unsigned>(tag.size() + 1);
    const std::uint64_t crLf =
        line | std::uint64_t{'\r'} << lineEnd | std::uint64_t{'\n'} << (lineEnd + 8);
    if ((word & lowBytes(tag.size() + 3)) == crLf) {
      in.advance(p + tag.size() + 3);
      return 1;
    }
    const std::uint64_t lf = line | std::uint64_t{'\n'} << lineEnd;
    if ((word & lowBytes(tag.size() + 2)) == lf) {
      in.advance(p + tag.size() + 2);
      return 1;
    }
  }
#endif
  if (tag[0] != ' ') {
    while (p != last && *p == ' ') ++p;
  }
  // The tag, and two bytes after it to tell a CR LF from a lone CR.
  const char* t = p;
  if (static_cast<std::size_t>(last - p) < tag.size() + 2 ||
      std::memcmp(p, tag.data(), tag.size()) != 0) {
    p = in.begin();
    if (static_cast<std::size_t>(last - p) < kTagLookAhead + tag.size() + 1) {
      return searchTag(in, tag);
    }
    const std::size_t k = firstOfLookAhead(p, tag[0]);
    t = p + k;
    if (k == kTagLookAhead || std::memcmp(t + 1, tag.data() + 1, tag.size() - 1) != 0) {
      return searchTag(in, tag);
    }
  }
  t += tag.size();
  t += t[0] == '\r' && t[1] == '\n' ? 2 : 1;
  in.advance(t);
  return 1;
}

}  // namespace tessmend
