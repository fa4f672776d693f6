// Which paths of a batch name one file, asked before anything of the batch is written.
#pragma once

#include <string>

namespace tessmend {

// A text that two paths share when they name one file, now or once it is made: for a file that
// exists, its identity (nameFile); for one that does not exist yet, the identity of the folder
// it would be made in and its name there (in any case on Windows), after following any
// symbolic links that lead to it, as an output is written through them; where that folder does
// not exist either, the lexically normalised absolute path.
std::string fileKey(const std::string& path);

}  // namespace tessmend
