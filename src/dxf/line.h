// Line reading for batch files and DXF value lines.
#pragma once

#include <string>

#include "dxf/input_stream.h"
#include "dxf/number_chars.h"

namespace tessmend {

// Reads one line into `line`, without its LF (a CR LF counts as an LF), and cuts it at its first
// NUL (what follows a NUL is skipped, not stored). Returns 1 when an LF ended the line, 0 when
// the end of the input did; characters read before the end are kept either way. The line may
// have any length.
int readLine(InputStream& in, std::string& line);

// Consumes a line exactly as readLine does and returns the same result, but stores in `value`
// only the text of the number the line starts with (after blanks, tabs, VT, FF and CR), in the
// short form DecimalNumber::text gives, so memory stays bounded on lines of any length: read as a
// coordinate, the stored text gives exactly what the whole line gives. A NUL ends the number
// like any other character that cannot continue it.
int readValueLine(InputStream& in, std::string& value);

}  // namespace tessmend
