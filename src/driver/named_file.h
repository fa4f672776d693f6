// One file a batch names, as the questions across pairs need it: is it the same file as
// another name?
#pragma once

#include <string>

#include "driver/files.h"

namespace tessmend {

// A path as the cross-pair questions see it: its identity where the file exists, its lexically
// normalised path (in any case on Windows) where it does not.
struct NamedFile {
  bool known = false;  // the file exists and `identity` is its identity
  FileIdentity identity;
  std::string normal;
};

// Names the file `path` refers to now, following symbolic links.
NamedFile nameFile(const std::string& path);

// Two names are one file when both exist and share an identity, or when neither exists yet and
// they normalise to one path; one that exists and one that does not are different now.
bool sameFile(const NamedFile& a, const NamedFile& b);

}  // namespace tessmend
