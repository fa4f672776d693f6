#include "batch/output_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>

#include "batch/output_plan.h"

namespace tessmend {
namespace {

// Names already taken are tried again with other letters this many times.
constexpr int kNameAttempts = 100;
// The output's name is cut to this many bytes in the temporary name, which must stay within
// the file system's limit on a name (255 bytes nearly everywhere).
constexpr std::size_t kNameKept = 200;
constexpr const char* kTemporaryMark = ".tessmend-";
constexpr int kSuffixSize = 6;

// Six letters and digits that differ from call to call and from process to process; the
// exclusive creation, not the letters, is what makes the name safe.
std::string randomSuffix(std::uint64_t seed) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // splitmix64's finaliser spreads every bit of the seed over the whole word.
  std::uint64_t x = seed + 0x9e3779b97f4a7c15u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  x ^= x >> 31;
  std::string suffix;
  for (int i = 0; i < kSuffixSize; ++i) {
    suffix += kAlphabet[x % (sizeof kAlphabet - 1)];
    x /= sizeof kAlphabet - 1;
  }
  return suffix;
}

std::uint64_t seedFor(const void* object, int attempt) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<std::uint64_t>(now) ^ (processId() << 32) ^
         static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object)) ^
         static_cast<std::uint64_t>(attempt);
}

// Tries temporary names for the output `name` with `make`, which makes a file of the name it is
// given and returns 0 or an errno value, until one is not taken; sets `taken` to it. Returns 0,
// or the errno value of the last attempt.
template <typename Make>
int takeTemporaryName(const std::string& name, const void* object, Make make, std::string& taken) {
  const std::string prefix = "." + name.substr(0, kNameKept) + kTemporaryMark;
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = prefix + randomSuffix(seedFor(object, attempt));
    error = make(candidate);
    if (error == 0) {
      taken = candidate;
      return 0;
    }
    if (error != EEXIST) break;
  }
  return error;
}

// Whether a failure to create a file says that the folder takes no new one.
bool isFolderClosed(int error) {
  return error == EACCES || error == EPERM;
}

// Whether `opened` is the file `planned` tells of, and none of `kept`.
bool isPlannedFile(const PathFacts& planned, const PathFacts& opened, const KeptFiles& kept) {
  if (opened.kind != planned.kind || opened.identified != planned.identified) return false;
  if (!opened.identified) return true;
  return opened.identity == planned.identity &&
         !(kept.inputKnown && opened.identity == kept.input) &&
         !(kept.batchKnown && opened.identity == kept.batch);
}

}  // namespace

OutputFile::~OutputFile() {
  discard();
}

bool OutputFile::open(OutputPlan plan, const KeptFiles& kept, InterruptionGuard* guard,
                      int& error) {
  guard_ = guard;
  if (plan.way == OutputWay::kRefuse) {
    error = plan.error;
    return false;
  }
  folder_ = std::move(plan.place);
  name_ = plan.name;
  switch (plan.way) {
    case OutputWay::kRefuse:
      break;
    case OutputWay::kInPlace:
      return openInPlace(plan, kept, error);
    case OutputWay::kCreate:
      if (createUnnamed()) return true;
      break;
    case OutputWay::kReplace:
      break;
  }
  const bool replacing = plan.way == OutputWay::kReplace;
  if (!createTemporary(replacing, error)) {
    // The folder changed since the plan, or refuses what it seemed to allow: a writable file in
    // a folder that takes no new file can still be written in place. Any other failure would do
    // the same to the output: it is refused with that reason, and a new output cannot be made
    // where its temporary file cannot, for the same reason.
    if (!replacing || !isFolderClosed(error)) {
      folder_.close();
      return false;
    }
    return openInPlace(plan, kept, error);
  }
  replacing_ = replacing;
  existing_ = plan.existing;
  return true;
}

bool OutputFile::openInPlace(const OutputPlan& plan, const KeptFiles& kept, int& error) {
  PathFacts opened;
  error = folder_.openExisting(plan.name, OpenFolder::Access::kWrite, plan.onLink, file_, opened);
  // A link where the plan found none is another file than the one planned.
  if (error == ELOOP && !plan.onLink) error = outputChangedError();
  if (error == 0 && !isPlannedFile(plan.existing, opened, kept)) error = outputChangedError();
  // Only now is the file known to be the one to write, and only a regular file has bytes to cut.
  if (error == 0 && opened.kind == PathKind::kRegular) error = truncateFile(file_.get());
  if (error != 0) {
    file_ = FileHandle();
    folder_.close();
  }
  onLink_ = plan.onLink;
  regular_ = opened.kind == PathKind::kRegular;
  return error == 0;
}

bool OutputFile::createUnnamed() {
  // Any refusal here, by the file system or by the folder, is left to the temporary file, which
  // then gives the reason the report shows, the same whichever way a system makes new files.
  return folder_.createUnnamedFile(file_, unnamed_) == 0;
}

bool OutputFile::createTemporary(bool replacing, int& error) {
  // The temporary file is made relative to its folder, so that its longer name does not make a
  // path past the system's limit where the output's own path is within it.
  if (guard_ != nullptr) guard_->enter();
  // A file that will replace another starts readable by the owner alone, until it takes over
  // the other's bits, so that it is never open to more than the file it replaces.
  error = takeTemporaryName(
      name_, this,
      [&](const std::string& candidate) { return folder_.createFile(candidate, replacing, file_); },
      temporary_);
  if (guard_ != nullptr) {
    guard_->leave(temporary_.empty() ? nullptr : &folder_, temporary_.c_str());
  }
  return !temporary_.empty();
}

int OutputFile::takeOverOwnerAndMode() {
  // The owner and mode are the replaced file's as it stands now, not as planned, and it must be
  // the file planned: what stands at the name is asked in the folder held, without following it.
  bool link = false;
  const PathFacts now = folder_.describe(name_, link);
  if (link || !isPlannedFile(existing_, now, KeptFiles{})) return outputChangedError();
  return carryOverOwnerAndMode(file_.get(), now);
}

int OutputFile::nameTemporary() {
  if (guard_ != nullptr) guard_->enter();
  const int error = takeTemporaryName(
      name_, this,
      [&](const std::string& candidate) { return folder_.linkFile(unnamed_, candidate); },
      temporary_);
  if (guard_ != nullptr) {
    guard_->leave(temporary_.empty() ? nullptr : &folder_, temporary_.c_str());
  }
  return error;
}

void OutputFile::removeTemporary() {
  if (guard_ != nullptr) guard_->enter();
  folder_.removeFile(temporary_);
  temporary_.clear();
  if (guard_ != nullptr) guard_->leave(nullptr, nullptr);
  folder_.close();
}

int OutputFile::commit(bool readBackLater) {
  // The file written, known by its identity, is the one readBack() finds again.
  const bool identified = readBackLater && file_ && identifyFile(file_.get(), written_);
  const int error = putInPlace();
  committed_ = error == 0 && identified;
  return error;
}

FileHandle OutputFile::readBack(int& error) const {
  FileHandle file;
  PathFacts facts;
  // Only a regular file holds what was written: any other is not opened again, since reading
  // could use up what it gives or change it.
  error = !committed_ ? EBADF : !regular_ ? EINVAL : 0;
  if (error == 0)
    error = folder_.openExisting(name_, OpenFolder::Access::kRead, onLink_, file, facts);
  // Only the file written holds it.
  if (error == 0 &&
      (facts.kind != PathKind::kRegular || !facts.identified || !(facts.identity == written_))) {
    error = outputChangedError();
  }
  if (error != 0) file = FileHandle();
  return file;
}

int OutputFile::linkUnnamed() {
  // Closed first, as a temporary file is before its rename: a close can be the first to report
  // a failed write, and the output then never appears.
  int error = file_.close();
  if (error == 0) {
    error = folder_.linkFile(unnamed_, name_);
    // Something took the output's name since the plan: it is replaced, as a rename over it
    // replaces it, through a temporary name of the new file's.
    if (error == EEXIST) error = nameTemporary();
  }
  unnamed_.close();
  return error;
}

int OutputFile::closeWritten() {
  // An owner or mode that cannot be carried over would leave the output other than it was.
  const int error = replacing_ && !temporary_.empty() && file_ ? takeOverOwnerAndMode() : 0;
  const int closed = file_.close();
  return error != 0 ? error : closed;
}

int OutputFile::renameTemporary() {
  if (guard_ != nullptr) guard_->enter();
  const int error = folder_.renameFile(temporary_, name_);
  if (error == 0) temporary_.clear();
  if (guard_ != nullptr) guard_->leave(temporary_.empty() ? nullptr : &folder_, temporary_.c_str());
  return error;
}

int OutputFile::putInPlace() {
  int error = unnamed_.held() ? linkUnnamed() : closeWritten();
  // Written in place, or linked in under its own name: nothing is left to rename.
  if (temporary_.empty()) return error;
  if (error == 0) error = renameTemporary();
  if (error != 0) removeTemporary();
  return error;
}

void OutputFile::discard() {
  file_.close();
  unnamed_.close();
  if (!temporary_.empty()) removeTemporary();
}

}  // namespace tessmend
