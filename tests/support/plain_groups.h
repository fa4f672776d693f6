// A plain reading of a drawing's groups, written apart from the program's group reader so that
// tests and fuzzers can hold it to groups it did not work out itself: the whole input at once,
// one byte at a time, as obviously right as can be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessmend_test {

struct PlainGroup {
  int code = 0;
  std::string text;     // the value's text, cut to `textMax` characters (empty for binary numbers)
  double number = 0.0;  // the value as a number: a text by plainCoordinate's rule
};

struct PlainGroups {
  std::vector<PlainGroup> groups;
  std::int64_t notGroupCodeAt = -1;  // a text drawing's line from 1, a binary one's byte offset
  bool binary = false;
};

// The groups of `drawing`, the bytes of a file. A binary drawing opens with the 22 bytes of the
// binary sentinel, then its codes: two bytes each when the second byte after the sentinel is 0,
// else one byte, 255 escaping a two-byte code; each value by its code's type, a value cut short
// ending the groups before it; a code above 1071 is not a group code. Anything else is text:
// read up to its first Ctrl-Z, split at LFs (a CR before an LF dropped, no empty line after the
// last LF), lines taken in pairs; a code line holds an integer of at most nine digits with
// blanks (space, tab, CR) around it, and a last code line with no value line has an empty one.
PlainGroups plainGroups(std::string_view drawing, std::size_t textMax);

}  // namespace tessmend_test
