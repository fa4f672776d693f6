#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "dxf/error_number.h"
#include "platform/open_folder.h"

namespace tessmend {
namespace {

// A folder is opened only to make, rename and remove files in it, which needs no right to read
// its list of names.
#if defined(O_PATH)
constexpr int kFolderAccess = O_PATH;
#elif defined(O_SEARCH)
constexpr int kFolderAccess = O_SEARCH;
#else
constexpr int kFolderAccess = O_RDONLY;
#endif

// An open file by its descriptor, as a path that linkat follows to the file itself.
std::string descriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

void UnnamedFile::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

int OpenFolder::createUnnamedFile(FileHandle& file, UnnamedFile& unnamed) const {
#if defined(O_TMPFILE)
  unnamed.close();
  errno = 0;
  const int fd = openat(descriptor_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return errnoOr(EOPNOTSUPP);
  // The file is named through /proc, where a process without the right to link a descriptor
  // itself (AT_EMPTY_PATH) finds it; without /proc it could be written but never named.
  errno = 0;
  const int kept = faccessat(AT_FDCWD, descriptorPath(fd).c_str(), F_OK, 0) == 0
                       ? fcntl(fd, F_DUPFD_CLOEXEC, 0)
                       : -1;
  std::FILE* stream = kept >= 0 ? fdopen(fd, "wb") : nullptr;
  if (stream == nullptr) {
    const int error = errnoOr(EOPNOTSUPP);
    if (kept >= 0) ::close(kept);
    ::close(fd);
    return error;
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  file = FileHandle(stream);
  unnamed.descriptor_ = kept;
  return 0;
#else
  (void)file;
  (void)unnamed;
  return EOPNOTSUPP;
#endif
}

int OpenFolder::linkFile(const UnnamedFile& unnamed, const std::string& name) const {
  errno = 0;
  if (linkat(AT_FDCWD, descriptorPath(unnamed.descriptor_).c_str(), descriptor_, name.c_str(),
             AT_SYMLINK_FOLLOW) != 0) {
    return errnoOr(EIO);
  }
  return 0;
}

int OpenFolder::open(const std::string& folder) {
  close();
  path_ = folder;
  errno = 0;
  descriptor_ =
      ::open(folder.empty() ? "." : folder.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC);
  return descriptor_ >= 0 ? 0 : errnoOr(EIO);
}

void OpenFolder::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

int OpenFolder::createFile(const std::string& name, bool ownerOnly, FileHandle& file) const {
  const mode_t mode = ownerOnly ? S_IRUSR | S_IWUSR : 0666;
  errno = 0;
  const int fd = openat(descriptor_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errnoOr(EIO);
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    const int error = errnoOr(EIO);
    ::close(fd);
    unlinkat(descriptor_, name.c_str(), 0);
    return error;
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  file = FileHandle(stream);
  return 0;
}

int OpenFolder::renameFile(const std::string& from, const std::string& to) const {
  errno = 0;
  if (renameat(descriptor_, from.c_str(), descriptor_, to.c_str()) != 0) return errnoOr(EIO);
  return 0;
}

void OpenFolder::removeFile(const std::string& name) const {
  unlinkat(descriptor_, name.c_str(), 0);
}

int carryOverOwnerAndMode(std::FILE* file, const PathFacts& existing) {
  const int fd = fileno(file);
  struct stat made;
  errno = 0;
  if (fstat(fd, &made) != 0) return errnoOr(EIO);
  const uid_t owner = static_cast<uid_t>(existing.owner);
  const gid_t group = static_cast<gid_t>(existing.group);
  if (made.st_uid != owner || made.st_gid != group) {
    // Where the owner is not ours to give but is ours already, the group alone may be.
    errno = 0;
    const bool given = fchown(fd, owner, group) == 0 ||
                       (made.st_uid == owner && fchown(fd, static_cast<uid_t>(-1), group) == 0);
    if (!given) return errnoOr(EPERM);
  }
  if ((made.st_mode & 07777) != existing.mode) {
    errno = 0;
    if (fchmod(fd, static_cast<mode_t>(existing.mode)) != 0) return errnoOr(EPERM);
  }
  return 0;
}

}  // namespace tessmend
