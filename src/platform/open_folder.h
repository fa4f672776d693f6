// A folder held open, in which a new file is made, renamed over another and removed by its name
// alone: the folder's path is asked once, however long it is, and a signal handler can remove
// the file by the folder and the name.
#pragma once

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace tessmend {

class OpenFolder {
 public:
  OpenFolder() = default;
  ~OpenFolder() { close(); }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // Opens `folder` ("" for the current one) as open() takes it: its path with or without the
  // separator at its end. Returns 0, or an errno value.
  int open(const std::string& folder);
  void close();

  // Creates `name` in the folder, failing with EEXIST where it is taken, and opens it for
  // unbuffered binary writing. Returns 0 or an errno value. With `ownerOnly` the file starts
  // readable and writable by its owner alone; otherwise it gets what opening a new file for
  // writing gives (0666 less the umask). Others may remove it while it is open.
  int createFile(const std::string& name, bool ownerOnly, FileHandle& file) const;

  // Renames `from` over `to`, both names in the folder; on Windows retried for about a second
  // while another program holds `to` open. Returns 0 or an errno value.
  int renameFile(const std::string& from, const std::string& to) const;

  // Removes `name` from the folder, if it can.
  void removeFile(const std::string& name) const;

  // What the interruption cleanup needs to remove a file of the folder: on POSIX its open
  // descriptor (-1 when closed), on Windows its path as open() took it.
  int descriptor() const { return descriptor_; }
  const std::string& path() const { return path_; }

 private:
  int descriptor_ = -1;
  std::string path_;
};

// Gives `file`, a new file made to replace the one `existing` tells of, that file's owner and
// group and then its permission bits (the owner first, since changing it clears the set-ID
// bits); most often they are the new file's already, and nothing changes. Returns 0, or the
// errno value of a change that was needed and refused. On Windows, where a replaced file takes
// the folder's default permissions, nothing is changed.
int carryOverOwnerAndMode(std::FILE* file, const PathFacts& existing);

}  // namespace tessmend
