// A folder held open, in which a new file is made, with a name or without one until it is
// linked in, renamed over another and removed by its name alone: the folder's path is asked
// once, however long it is, and a signal handler can remove the file by the folder and the name.
#pragma once

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace tessmend {

// A file made without a name (OpenFolder::createUnnamedFile), held by a descriptor of its own
// so that it can still be named once its stream is closed. The file goes with its last
// descriptor unless it was named.
class UnnamedFile {
 public:
  UnnamedFile() = default;
  ~UnnamedFile() { close(); }
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;

  // Whether a file is held.
  bool held() const { return descriptor_ >= 0; }
  void close();

 private:
  friend class OpenFolder;
  int descriptor_ = -1;
};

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

  // Creates a file in the folder that has no name yet, open in `file` for unbuffered binary
  // writing and held by `unnamed` too, with what opening a new file for writing gives (0666 less
  // the umask). Naming it later, by linkFile(), is the only change to the folder, and a run that
  // ends before that leaves nothing. Returns 0, or an errno value where the system or the file
  // system makes no such file or could not name it later (always on Windows); nothing is made.
  int createUnnamedFile(FileHandle& file, UnnamedFile& unnamed) const;

  // Names the file `unnamed` holds `name` in the folder, failing with EEXIST where the name is
  // taken. Returns 0 or an errno value; the file stays held either way.
  int linkFile(const UnnamedFile& unnamed, const std::string& name) const;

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
