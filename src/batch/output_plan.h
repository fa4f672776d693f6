// How one output of a batch will be written, decided before anything is made or changed: the
// one answer that the run, tessmend-check and the grouping of tessmend-parallel all take.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/open_folder.h"

namespace tessmend {

// The ways an output can be written.
enum class OutputWay {
  kCreate,   // nothing stands there: a new file is made beside it and linked or renamed in
  kReplace,  // a regular file with one name: a new file is made beside it and renamed over it
  kInPlace,  // written through its own name, as opening it for writing does: a file with
             // several hard links, one that is not a regular file, one the system tells nothing
             // of, or a writable file in a folder that takes no new file
  kRefuse,   // opening it for writing would fail, or a link on the way is not followed: the
             // pair is skipped with `error`'s text
};

// The plan for one output path. Every way but kRefuse holds the folder of `target` open, and
// what writing does later happens in that folder by `name` alone, never through the path again
// (output_file.h): the plan is decided once, and a write finds the folder it was decided in.
struct OutputPlan {
  OutputWay way = OutputWay::kRefuse;
  int error = 0;       // kRefuse: the errno value of the refusal, as the report prints it
  std::string target;  // the file written: the path after the symbolic links it starts
  std::string folder;  // the folder part of `target`, with its separator; "" for the current
  std::string name;    // the last name of `target`
  PathFacts existing;  // what stands at `target` now (kMissing for kCreate), with its identity
  bool onLink = false;  // kInPlace: `name` is a link of /proc, which only opening it follows
  OpenFolder place;     // the folder of `target`, held open
};

// Decides how writing the output `path` goes, asking the file system and changing nothing.
// kRefuse carries the errno value with which opening `path` for writing fails (ENOENT for the
// empty path or a missing folder, EISDIR for a folder (EACCES from the Windows C library), EACCES
// for a read-only file or a folder that takes no new file, ELOOP for a loop of links, ENXIO for a
// socket), or EACCES for a symbolic link that followLinks (files.h) does not follow: one in a
// folder others may write, owned by neither this user nor the folder's owner. A FIFO is written in
// place, and whether a program reads it is told only by opening it. The decision holds until the
// file system changes; the writing checks that it still holds.
OutputPlan planOutput(const std::string& path);

// Whether the existing file `facts` tell of is written through its own name whatever its folder
// allows: it has several hard links, or it is not a regular file. Such a file keeps its identity
// as a run writes it.
bool isWrittenInPlace(const PathFacts& facts);

}  // namespace tessmend
