// One file a batch names, as the questions across pairs need it: is it the same file as
// another name?
#pragma once

#include <string>

#include "platform/files.h"

namespace tessmend {

// A path as the cross-pair questions see it: its identity where the file exists; the identity
// of the folder it is in, or would be made in, and its name there (madePath); and its lexically
// normalised absolute path (both in any case on Windows).
struct NamedFile {
  bool known = false;  // the file exists and `identity` is its identity
  FileIdentity identity;
  bool placed = false;  // its folder exists and `folder` is that folder's identity
  FileIdentity folder;
  std::string name;
  std::string normal;
};

// Where the file that `path` names is, or would be made: the end of the chain of symbolic
// links that `path` starts, as an output is written through them (`path` itself on Windows,
// where outputs are not followed), as its folder ("" for the current one) and its name (in any
// case on Windows).
struct MadePath {
  std::string folder;
  std::string name;
};
MadePath madePath(const std::string& path);

// Names the file `path` refers to now, following symbolic links.
NamedFile nameFile(const std::string& path);

// Two names are one file when they share an identity, or one name in one folder, or, where
// their folders do not exist, one normalised path. The folder and name stay when a file is
// made or replaced, so the answer does not change as a run writes; the identity joins hard
// links.
bool sameFile(const NamedFile& a, const NamedFile& b);

}  // namespace tessmend
