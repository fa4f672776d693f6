// Writing one output so that its name never holds a cut file.
#pragma once

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "batch/interruption.h"

namespace tessmend {

// An output being written. An ordinary file is written as a new temporary file in its own
// folder, named ".NAME.tessmend-XXXXXX", which commit() renames over it and discard() removes,
// so the output holds either its earlier bytes or the complete new ones. What a rename cannot
// serve is written in place, as opening it for writing always did: a file with more than one
// hard link, one that is not a regular file, and a writable file in a folder that takes no new
// file. A symbolic link is followed: the file it leads to is the one replaced.
class OutputFile {
 public:
  OutputFile() = default;
  // Discards what was not committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` for binary writing. Returns false, with `error` set to the errno value with
  // which opening it for writing would fail (a missing folder, a folder, a read-only file),
  // before anything is created or changed. `guard` may be nullptr.
  bool open(const std::string& path, InterruptionGuard* guard, int& error);

  std::FILE* file() const { return file_.get(); }

  // Whether the output is written as a temporary file that commit() puts in place.
  bool replaces() const { return !temporary_.empty(); }

  // Closes the file and, when replacing, renames it over the output. Returns 0, or the errno
  // value of the failed close or rename; the temporary file is then removed and the output is
  // as it was.
  int commit();

  // Closes the file and removes the temporary one; an output written in place is only closed.
  void discard();

 private:
  bool createTemporary(const std::string& folder, const std::string& name, bool replacing,
                       int& error);
  void forgetTemporary();

  FileHandle file_;
  InterruptionGuard* guard_ = nullptr;
  std::string target_;     // the file that is replaced
  std::string temporary_;  // beside it; empty when writing in place
};

}  // namespace tessmend
