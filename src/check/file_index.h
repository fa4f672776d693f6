// The files earlier pairs of a batch name, found by the same answer as sameFile in one look-up.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "batch/named_file.h"

namespace tessmend {

// Files with the batch line of the first pair that named each, looked up by identity, by name in
// a folder and by normalised path: find() answers what asking sameFile of every file added, in
// the order added, answers, at a cost that does not grow with the number of files.
class FileIndex {
 public:
  // Adds `file`, named by the pair at `line`; an earlier pair's line stays for a file added again.
  void add(const NamedFile& file, std::int64_t line);
  // The line of the first pair whose file sameFile takes for `file`, or 0 when there is none.
  std::int64_t find(const NamedFile& file) const;

 private:
  std::unordered_map<std::string, std::int64_t> identities_;
  std::unordered_map<std::string, std::int64_t> places_;
  std::unordered_map<std::string, std::int64_t> normals_;
};

}  // namespace tessmend
