// How a standard stream passes its bytes.
#pragma once

#include <cstdio>

namespace tessmend {

// Makes `stream` pass its bytes as they are: on Windows it stops text mode from writing every
// LF as CR LF; elsewhere streams are binary already and nothing changes.
void setBinaryMode(std::FILE* stream);

}  // namespace tessmend
