// How one output of a batch will be written, decided before anything is made or changed: the
// one answer that the run, tessmend-check and the grouping of tessmend-parallel all take.
#pragma once

#include <string>

#include "platform/files.h"

namespace tessmend {

// The ways an output can be written.
enum class OutputWay {
  kCreate,   // nothing stands there: a new file is made beside it and linked or renamed in
  kReplace,  // a regular file with one name: a new file is made beside it and renamed over it
  kInPlace,  // written through its own name, as opening it for writing does: a file with
             // several hard links, one that is not a regular file, one the system tells nothing
             // of, or a writable file in a folder that takes no new file
  kRefuse,   // opening it for writing would fail: the pair is skipped with `error`'s text
};

// The plan for one output path.
struct OutputPlan {
  OutputWay way = OutputWay::kRefuse;
  int error = 0;       // kRefuse: the errno value of the refusal, as the report prints it
  std::string target;  // the file written: the path after the symbolic links it starts
  std::string folder;  // the folder part of `target`, with its separator; "" for the current
  std::string name;    // the last name of `target`
  PathFacts existing;  // what stands at `target` now (kMissing for kCreate)
};

// Decides how writing the output `path` goes, asking the file system and changing nothing.
// kRefuse carries the errno value with which opening `path` for writing fails (ENOENT for the
// empty path or a missing folder, EISDIR for a folder (EACCES from the Windows C library), EACCES
// for a read-only file or a folder that takes no new file, ELOOP for a loop of links). The
// decision holds until the file system changes.
OutputPlan planOutput(const std::string& path);

// Whether the existing file `facts` tell of is written through its own name whatever its folder
// allows: it has several hard links, or it is not a regular file. Such a file keeps its identity
// as a run writes it.
bool isWrittenInPlace(const PathFacts& facts);

}  // namespace tessmend
