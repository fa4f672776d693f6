// Compact builders for the DXF texts that tests feed in and expect back.
#pragma once

#include <string>

namespace tessmend_test {

// A 3DFACE entity as exporters write it (LF line ends, group codes with leading blanks, a layer
// line): `corners` holds three or four corners separated by commas, each three value texts
// separated by blanks, e.g. "0 0 0, 1 0 0, 1 1 0"; a missing fourth corner repeats the third.
std::string exportedFace(const std::string& corners);

// What the writer produces for one quad: "0", "3DFACE", then each group code 10..33 with its
// value text from `corners` (four corners, as for exportedFace), CR LF after every line.
std::string writtenQuad(const std::string& corners);

// The output header and footer around `quads`.
std::string writtenFile(const std::string& quads);

// `text` with its first `from` replaced by `to`; unchanged when it holds no `from`.
std::string replaced(std::string text, const std::string& from, const std::string& to);

// `text` with every LF turned into CR LF.
std::string withCrLf(const std::string& text);

}  // namespace tessmend_test
