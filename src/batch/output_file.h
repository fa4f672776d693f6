// Writing one output so that its name never holds a cut file.
#pragma once

#include <cstdio>
#include <string>

#include "batch/output_plan.h"
#include "platform/interruption.h"
#include "platform/files.h"
#include "platform/open_folder.h"

namespace tessmend {

// The files that an output written in place must not turn out to be once it is open: the pair's
// input and the batch file, where their identities are known.
struct KeptFiles {
  bool inputKnown = false;
  FileIdentity input;
  bool batchKnown = false;
  FileIdentity batch;
};

// An output being written, as planOutput (output_plan.h) decides. A new output is written, where
// the system allows, as a file without a name in its folder, which commit() links in under the
// output's name and discard() lets go, so that a new output costs the folder one change and a
// run that ends anyhow leaves nothing of it. An existing file, and a new output where no file
// without a name can be made, is written as a new temporary file in its own folder, named
// ".NAME.tessmend-XXXXXX", which commit() renames over it and discard() removes, so the output
// holds either its earlier bytes or the complete new ones. A new output whose name was taken
// meanwhile is put in place as an existing one would be: it gets a temporary name, which is
// renamed over what came. What a rename cannot serve is written in place, as opening it for
// writing always did: a file with more than one hard link, one that is not a regular file, and a
// writable file in a folder that takes no new file. A symbolic link is followed as planOutput
// follows it: the file it leads to is the one replaced.
//
// Everything happens in the folder the plan holds, by the output's name there, never through its
// path again. A file written in place is opened without following a link and without waiting,
// and cut only once it is known to be the file the plan found; a replaced file's owner and mode
// are taken from the file at the name when the new one is put in place, and that file too must
// be the one the plan found. Where it is not, the output is not written, with the reason
// outputChangedError() (files.h).
class OutputFile {
 public:
  OutputFile() = default;
  // Discards what was not committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output for binary writing, the way `plan` (planOutput of its path, asked just
  // before) decided, taking the folder it holds. Returns false, with `error` set to the errno
  // value with which opening it for writing would fail (a missing folder, a folder, a read-only
  // file, a FIFO that no program reads) or outputChangedError() where a file to be written in
  // place is not the one the plan found or is one of `kept`, before anything is created or
  // changed. `guard` may be nullptr.
  bool open(OutputPlan plan, const KeptFiles& kept, InterruptionGuard* guard, int& error);

  // The same, deciding by planOutput(path), with nothing kept.
  bool open(const std::string& path, InterruptionGuard* guard, int& error) {
    return open(planOutput(path), KeptFiles{}, guard, error);
  }

  std::FILE* file() const { return file_.get(); }

  // Whether the output is written as a file that commit() puts in place.
  bool replaces() const { return !temporary_.empty() || unnamed_.held(); }

  // Gives a replacing file the owner, group and mode of the file it replaces, closes it and
  // renames it over the output; a file without a name is closed and linked in. Returns 0, or the
  // errno value of the failed step; the new file is then gone and the output is as it was. An
  // output written in place is only closed. With `readBackLater` the file written is noted for
  // readBack().
  int commit(bool readBackLater = false);

  // Closes the file and removes the temporary one or lets go of the one without a name; an
  // output written in place is only closed.
  void discard();

  // Opens the output as commit(true) left it, for unbuffered binary reading: by its name in the
  // folder it was written in, without following a link or waiting. Returns an empty handle, with
  // `error` set, where it was not committed so (EBADF), it was written in place and is not a
  // regular file (EINVAL; it is not opened again), or the file at the name is not a regular file or
  // not the one written (outputChangedError()).
  FileHandle readBack(int& error) const;

 private:
  bool openInPlace(const OutputPlan& plan, const KeptFiles& kept, int& error);
  bool createUnnamed();
  bool createTemporary(bool replacing, int& error);
  int takeOverOwnerAndMode();
  // Puts the written file at the output's name, each step returning 0 or an errno value: the
  // unnamed file linked in, or the file closed (with its owner and mode taken over) and the
  // temporary file renamed over the name.
  int putInPlace();
  int linkUnnamed();
  int closeWritten();
  int renameTemporary();
  int nameTemporary();
  void removeTemporary();

  FileHandle file_;
  InterruptionGuard* guard_ = nullptr;
  OpenFolder folder_;       // of the output and its temporary file
  std::string name_;        // the output's name there
  std::string temporary_;   // the temporary file's name there; empty when writing in place
  UnnamedFile unnamed_;     // the new file while it has no name
  bool replacing_ = false;  // an existing file is replaced, and `existing_` tells of it
  PathFacts existing_;
  bool onLink_ = false;     // written in place through a link of /proc
  bool regular_ = true;     // the file written is a regular file
  bool committed_ = false;  // commit() put the file `written_` in place
  FileIdentity written_;
};

}  // namespace tessmend
