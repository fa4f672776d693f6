// A folder held open, in which a new file is made, with a name or without one until it is
// linked in, renamed over another and removed by its name alone, and an existing file is asked
// of and opened by its name alone: the folder's path is asked once, however long it is, what is
// done there happens in the folder found then whatever the path leads to later, and a signal
// handler can remove the file by the folder and the name.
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
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;

  // Opens `folder` ("" for the current one) as open() takes it: its path with or without the
  // separator at its end. On POSIX the path is walked here name by name, each symbolic link read
  // and walked in turn (those of /proc left to the system), so that a link in a folder others
  // may write is followed only as followLinks (files.h) follows one, and refused with EACCES
  // otherwise. Returns 0, or an errno value.
  int open(const std::string& folder);
  // Holds `folder` instead of the folder held, walked as open() walks it: an absolute path from
  // the root, a relative one from the folder held, not from its path. Returns 0, or an errno
  // value; the folder is then closed.
  int enter(const std::string& folder);
  void close();
  bool held() const;

  // What stands at `name` in the folder, a symbolic link not followed (kOther then, `link` set).
  PathFacts describe(const std::string& name, bool& link) const;

  // writeAccess and folderTakesNewFile (files.h), asked of `name` in the folder and of the folder
  // itself.
  int writeAccess(const std::string& name) const;
  int takesNewFile() const;

  // How openExisting opens a file.
  enum class Access { kRead, kWrite };

  // Opens the existing file `name` of the folder for unbuffered binary reading or writing,
  // without cutting it and without waiting: a FIFO that no program reads fails with ENXIO at
  // once for writing, and one that no program writes opens at once for reading; once open, it
  // is read or written as any file. A symbolic link at `name` fails with ELOOP unless
  // `followLink` (on Windows any reparse point does). Sets `facts` to what the open file is.
  // Returns 0 or an errno value.
  int openExisting(const std::string& name, Access access, bool followLink, FileHandle& file,
                   PathFacts& facts) const;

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

// followLinks (files.h), walked through folders held open: `folder` holds the folder of the
// end, found from the folder of the link that led there (a relative link's folder from its own,
// not by its path again), so that the end and its facts are of that folder whatever paths lead
// to by then; each name is asked in its folder without following it. The first folder is
// `path`'s own, opened by its path. Where the folder of the end cannot be opened, `facts` are
// kMissing with that errno value and `folder` is closed.
PathEnd followLinks(const std::string& path, OpenFolder& folder);

// Gives `file`, a new file made to replace the one `existing` tells of, that file's owner and
// group and then its permission bits (the owner first, since changing it clears the set-ID
// bits); most often they are the new file's already, and nothing changes. Returns 0, or the
// errno value of a change that was needed and refused. On Windows, where a replaced file takes
// the folder's default permissions, nothing is changed.
int carryOverOwnerAndMode(std::FILE* file, const PathFacts& existing);

}  // namespace tessmend
