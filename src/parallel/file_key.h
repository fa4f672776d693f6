// Which paths of a batch name one file, asked before anything of the batch is written.
#pragma once

#include <string>
#include <unordered_map>

namespace tessmend {

// Gives each path a key that two paths share when they name one file, now or once it is made.
// Keeps what it learnt of folders, so a batch of outputs in one folder asks of it once.
class FileKeys {
 public:
  // For a file that exists, its identity (as identifyPath gives it, symbolic links followed);
  // for one that does not exist yet, the identity of the folder it would be made in and its
  // name there (in any case on Windows), after following any symbolic links that lead to it,
  // as an output is written through them; where that folder does not exist either, the
  // lexically normalised absolute path.
  std::string keyOf(const std::string& path);

 private:
  // A folder's key part: its identity, or "" when it does not exist.
  const std::string& folderKey(const std::string& folder);

  std::unordered_map<std::string, std::string> folders_;
};

}  // namespace tessmend
