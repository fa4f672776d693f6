// One file a batch names, as the questions across pairs need it: is it the same file as
// another name?
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>

#include "platform/files.h"

namespace tessmend {

// A path as the cross-pair questions see it: its identity where the file exists; the identity
// of the folder it is in, or would be made in, and its name there (madePath); and where that
// folder does not exist, its normalised absolute path (normalPath). Names and paths are in the
// form comparedName gives.
struct NamedFile {
  bool known = false;  // the file exists and `identity` is its identity
  FileIdentity identity;
  bool inPlace = false;  // it exists and a run writes it in place (isWrittenInPlace)
  bool placed = false;   // its folder exists and `folder` is that folder's identity
  FileIdentity folder;
  std::string name;
  std::string normal;  // when not `placed`
};

// Where the file that `path` names is, or would be made: the end of the chain of symbolic
// links that `path` starts, as an output is written through them (followLinks), as its folder
// ("" for the current one) and its name (in the form comparedName gives).
struct MadePath {
  std::string folder;
  std::string name;
};
MadePath madePath(const std::string& path);

// Names files as nameFile does, asking of each folder once, so that a batch of names in one
// folder asks of it once: one question for most names, which are no links.
class FileNamer {
 public:
  NamedFile name(const std::string& path);

 private:
  struct Folder {
    bool known = false;
    FileIdentity identity;
  };
  std::unordered_map<std::string, Folder> folders_;
};

// Names the file `path` refers to now, following symbolic links.
NamedFile nameFile(const std::string& path);

// The file open as `file`, known by its identity alone (not known where the system cannot tell
// it).
NamedFile nameOpenFile(std::FILE* file);

// The file of identity `identity`, known by it alone.
NamedFile nameIdentity(const FileIdentity& identity);

// Whether two names are one file: the one answer to that question. They are when they share an
// identity, or one name in one folder, or, where their folders do not exist, one normalised
// path. The folder and name stay when a file is made or replaced, so the answer does not change
// as a run writes; the identity joins hard links.
bool sameFile(const NamedFile& a, const NamedFile& b);

}  // namespace tessmend
