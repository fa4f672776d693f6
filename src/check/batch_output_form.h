// Whether an existing file has the form of a tessmend output, which a run may replace.
#pragma once

#include <cstdio>

namespace tessmend {

// Whether `file`, read from its current position to its end, has the whole form tessmend writes:
// the ENTITIES header, then only 3DFACE entities with the twelve corner codes in their order,
// each with a value line, then the footer with no line end after EOF, every line ended by CR LF.
// Reads the file once, in blocks, keeping no more than one short line.
bool hasOutputForm(std::FILE* file);

}  // namespace tessmend
