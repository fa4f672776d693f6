// Paths as the wide file calls of Windows take them, however long (Windows builds only).
#pragma once

#include <string>

namespace tessmend {

// The form of `path` (read as wideText reads it) that the program opens: the path as written
// while its full form is shorter than MAX_PATH, so that every short path means what it always
// did; otherwise its full form (GetFullPathNameW: relative to the current folder, with `/`, `.`
// and `..` resolved) with the \\?\ prefix, or \\?\UNC\ for \\server\share, which the calls take
// past MAX_PATH on any Windows. A path that already starts with \\?\ or \\.\ is kept as it is.
std::wstring systemPath(const std::string& path);

}  // namespace tessmend
