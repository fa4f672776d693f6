// Which paths of a batch name one file, asked before anything of the batch is written.
#pragma once

#include <string>
#include <unordered_map>

namespace tessmend {

// The keys of one path: two paths name one file, as sameFile tells (named_file.h), when they
// share a key.
struct PathKeys {
  std::string identity;  // the file's identity, or "" when it does not exist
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
