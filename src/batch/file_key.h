// Which paths of a batch name one file, asked before anything of the batch is written.
#pragma once

#include <string>
#include <unordered_map>

namespace tessmend {

// The keys of one path: two paths name one file, as sameFile tells (named_file.h), when they
// share a key. Only what a run leaves as it is counts, so that parts of a batch that machines
// start while others write all compute the same keys: a folder's identity, and the identity of
// a file that a run writes in place. A regular file with one name is replaced by a rename,
// which gives it a new identity and may hand its old one to a file made later, so it is known
// by its place alone.
struct PathKeys {
  std::string identity;  // the identity of a file with several hard links or that is not a
                         // regular file, or ""
  std::string place;     // its folder's identity and its name, or its normalised path
};

// Gives each path its keys, as nameFile would name it, the cheap way: one lstat for most names,
// and each folder asked once, so that a batch of outputs in one folder asks of it once.
class FileKeys {
 public:
  PathKeys keysOf(const std::string& path);

 private:
  // A folder's part of a place: its identity, or "" when it does not exist.
  const std::string& folderKey(const std::string& folder);

  std::unordered_map<std::string, std::string> folders_;
};

}  // namespace tessmend
