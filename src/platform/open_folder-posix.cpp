#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

}  // namespace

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
