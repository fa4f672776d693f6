// Which paths of a batch name one file, asked before anything of the batch is written.
#pragma once

#include <string>

#include "batch/named_file.h"

namespace tessmend {

// The keys of one path, the parts of its NamedFile as text: two paths name one file, as sameFile
// tells, when they share a key. Only what a run leaves as it is counts, so that parts of a batch
// that machines start while others write all compute the same keys: a folder's identity, and the
// identity of a file that a run writes in place. A regular file with one name is replaced by a
// rename, which gives it a new identity and may hand its old one to a file made later, so it is
// known by its place alone (a name in a folder, which two identities share only as one name).
struct PathKeys {
  std::string identity;  // the identity of a file with several hard links or that is not a
                         // regular file, or ""
  std::string place;     // its folder's identity and its name, or its normalised path
};

// The keys of `file`.
PathKeys keysOfFile(const NamedFile& file);

// Gives each path its keys, as nameFile would name it, the cheap way (FileNamer).
class FileKeys {
 public:
  PathKeys keysOf(const std::string& path) { return keysOfFile(namer_.name(path)); }

 private:
  FileNamer namer_;
};

}  // namespace tessmend
