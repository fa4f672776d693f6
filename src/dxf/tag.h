// The tag search that finds entity names and group codes in DXF text.
#pragma once

#include <string_view>

#include "dxf/input_stream.h"

namespace tessmend {

// Advances `in` past the next occurrence of `tag` and one more character (normally the LF that
// ends the tag's line). Returns 1 when found, 0 at the end of the input. Matching is exact and
// case-sensitive, and a character that breaks a partial match is not tried again as the start of
// a new one: "10" is not found in "110" but is in "210". `tag` must be non-empty and hold no CR,
// LF or Ctrl-Z.
int seekTag(InputStream& in, std::string_view tag);

}  // namespace tessmend
