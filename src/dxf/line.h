// Line reading for batch files and DXF value lines.
#pragma once

#include <cstddef>
#include <string>

#include "dxf/input_stream.h"

namespace tessmend {

// Reads one line into `line`, without its LF (a CR LF counts as an LF), and cuts it at its first
// NUL (what follows a NUL is skipped, not stored). Returns 1 when an LF ended the line, 0 when
// the end of the input did; characters read before the end are kept either way. The line may
// have any length.
int readLine(InputStream& in, std::string& line);

// The white space a value line may start with and a coordinate skips: blank, tab, VT, FF and CR
// (an LF ends the line).
inline bool isValueLineSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// How many characters of a value line, counted from its first character that is not a blank,
// tab, VT, FF or CR, readValueLine keeps: every number text of up to this length keeps its value.
constexpr std::size_t kValueLineLimit = 4096;

// Consumes a line exactly as readLine does and returns the same result, but stores only what a
// coordinate can depend on, so memory stays bounded on lines of any length: the leading white
// space is dropped, storing stops at a NUL or after kValueLineLimit characters, and a CR of the
// line end may remain. Read as a coordinate, the text gives what the whole line gives.
int readValueLine(InputStream& in, std::string& value);

}  // namespace tessmend
