#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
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

// How many symbolic links may lead from an output to the file it finally names, as the kernel
// allows.
constexpr int kLinkHops = 40;

// An open file by its descriptor, as a path that linkat follows to the file itself.
std::string descriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

PathFacts missing(int error) {
  PathFacts facts;
  facts.error = error;
  return facts;
}

// Whether the folder open as `fd` is one of /proc, whose links name files the process has open
// (as /dev/stdout leads to /proc/self/fd/1) and are followed only by opening them.
bool isProcessFolder(int fd) {
#if defined(__linux__)
  struct statfs system;
  return fstatfs(fd, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
#else
  (void)fd;
  return false;
#endif
}

// The kernel's rule for links in a folder that others may write (protected_symlinks): one there
// is followed only when this process's user or the folder's owner owns it, since anyone else's
// could have been planted to lead a privileged writer to a file of the planter's choosing.
bool isProtectedLink(const struct stat& link, const struct stat& folder) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && link.st_uid != geteuid() && link.st_uid != folder.st_uid;
}

// The name to ask of in a folder: "" (a link that ends in a separator) is the folder itself.
const char* askedName(const std::string& name) {
  return name.empty() ? "." : name.c_str();
}

// Sets `link` to the text of the symbolic link `name` of the folder open as `at`, which `status`
// tells of, where the link is to be followed. Returns 0; EACCES where isProtectedLink refuses it;
// or the errno value with which it could not be read (ENOENT for an empty one, as the system
// follows none).
int readFollowedLink(int at, const std::string& name, const struct stat& status,
                     std::string& link) {
  struct stat shared;
  if (fstat(at, &shared) != 0 || isProtectedLink(status, shared)) return EACCES;
  link.assign(static_cast<std::size_t>(status.st_size) + 1, '\0');
  errno = 0;
  const ssize_t size = readlinkat(at, name.c_str(), link.data(), link.size());
  // A link that grew since it was asked of is not the one the rule was asked of.
  if (size < 0 || static_cast<std::size_t>(size) >= link.size()) return errnoOr(EIO);
  if (size == 0) return ENOENT;
  link.resize(static_cast<std::size_t>(size));
  return 0;
}

int walkFolder(int from, const std::string& path, int& hops, int& error);

// Opens the folder `name` of the folder open as `at`: a folder, or the folder a symbolic link
// there leads to, walked by walkFolder, unless isProtectedLink refuses it (EACCES). Returns the
// descriptor, or -1 with `error` set.
int openFolderStep(int at, const std::string& name, int& hops, int& error) {
  errno = 0;
  const int fd = openat(at, name.c_str(), kFolderAccess | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  error = errnoOr(EIO);
  struct stat status;
  if (error != ENOTDIR && error != ELOOP) return -1;
  errno = 0;
  if (fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    error = errnoOr(ENOENT);
    return -1;
  }
  if (!S_ISLNK(status.st_mode)) {
    error = ENOTDIR;
    return -1;
  }
  if (++hops > kLinkHops) {
    error = ELOOP;
    return -1;
  }
  if (isProcessFolder(at)) {
    errno = 0;
    const int followed = openat(at, name.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC);
    if (followed < 0) error = errnoOr(EIO);
    return followed;
  }
  std::string link;
  if ((error = readFollowedLink(at, name, status, link)) != 0) return -1;
  return walkFolder(at, link, hops, error);
}

// Opens the folder `path` names ("" for `from` itself), from the folder open as `from`
// (AT_FDCWD: the current one) where it is relative, name by name: every symbolic link on the way
// is read and walked here, not by the system, so that the rule of the links in folders that
// others may write holds on each of them. Returns the descriptor, or -1 with `error` set.
int walkFolder(int from, const std::string& path, int& hops, int& error) {
  // Until the first name is opened the walk stands in `from`, which is not its own to close.
  int current = -1;
  errno = 0;
  if (!path.empty() && path[0] == '/') {
    current = ::open("/", kFolderAccess | O_DIRECTORY | O_CLOEXEC);
    if (current < 0) {
      error = errnoOr(EIO);
      return -1;
    }
  }
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    const int next = openFolderStep(current >= 0 ? current : from, name, hops, error);
    if (current >= 0) ::close(current);
    if (next < 0) return -1;
    current = next;
  }
  if (current >= 0) return current;
  errno = 0;
  current = openat(from, ".", kFolderAccess | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) error = errnoOr(EIO);
  return current;
}
}  // namespace

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : descriptor_(other.descriptor_), path_(std::move(other.path_)) {
  other.descriptor_ = -1;
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = other.descriptor_;
    path_ = std::move(other.path_);
    other.descriptor_ = -1;
  }
  return *this;
}

bool OpenFolder::held() const {
  return descriptor_ >= 0;
}

int OpenFolder::enter(const std::string& folder) {
  int hops = 0;
  int error = 0;
  const int fd = walkFolder(descriptor_, folder, hops, error);
  close();
  descriptor_ = fd;
  path_ = !folder.empty() && folder[0] == '/' ? folder : path_ + folder;
  return fd >= 0 ? 0 : error;
}

PathFacts OpenFolder::describe(const std::string& name, bool& link) const {
  struct stat status;
  errno = 0;
  link = false;
  if (fstatat(descriptor_, askedName(name), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return missing(errnoOr(ENOENT));
  }
  link = S_ISLNK(status.st_mode);
  return factsOfStatus(status);
}

int OpenFolder::writeAccess(const std::string& name) const {
  errno = 0;
  return faccessat(descriptor_, askedName(name), W_OK, 0) == 0 ? 0 : errnoOr(EACCES);
}

int OpenFolder::takesNewFile() const {
  errno = 0;
  return faccessat(descriptor_, ".", W_OK | X_OK, 0) == 0 ? 0 : errnoOr(EACCES);
}

int OpenFolder::openExisting(const std::string& name, Access access, bool followLink,
                             FileHandle& file, PathFacts& facts) const {
  // Opened without waiting, so that a FIFO that no program reads is refused (ENXIO) instead of
  // holding the run for ever; and without O_TRUNC, so that nothing is cut before the caller has
  // seen what was opened.
  const bool writing = access == Access::kWrite;
  const int flags = (writing ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                    (followLink ? 0 : O_NOFOLLOW);
  errno = 0;
  const int fd = openat(descriptor_, askedName(name), flags);
  if (fd < 0) return errnoOr(EIO);
  struct stat status;
  errno = 0;
  const int state = fstat(fd, &status) == 0 ? fcntl(fd, F_GETFL) : -1;
  std::FILE* stream = nullptr;
  // Reads and writes wait as they always did once the file is open: a FIFO's other end sets the
  // pace.
  if (state >= 0 && fcntl(fd, F_SETFL, state & ~O_NONBLOCK) == 0) {
    stream = fdopen(fd, writing ? "wb" : "rb");
  }
  if (stream == nullptr) {
    const int error = errnoOr(EIO);
    ::close(fd);
    return error;
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  facts = factsOfStatus(status);
  file = FileHandle(stream);
  return 0;
}

PathEnd followLinks(const std::string& path, OpenFolder& folder) {
  PathEnd end;
  end.target = path;
  if (const int error = folder.open(folderPart(path))) {
    end.facts = missing(error);
    return end;
  }
  std::string name = path.substr(nameStart(path));
  struct stat status;
  for (int hop = 0; hop < kLinkHops; ++hop) {
    errno = 0;
    if (fstatat(folder.descriptor(), askedName(name), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      end.facts = missing(errnoOr(ENOENT));
      return end;
    }
    if (!S_ISLNK(status.st_mode)) {
      end.facts = factsOfStatus(status);
      return end;
    }
    if (isProcessFolder(folder.descriptor())) break;
    std::string link;
    const int unread = readFollowedLink(folder.descriptor(), name, status, link);
    if (unread == EACCES) {
      end.refused = EACCES;
      end.facts = missing(EACCES);
      return end;
    }
    if (unread != 0) break;
    end.target = link[0] == '/' ? link : folderPart(end.target) + link;
    const std::string linkFolder = folderPart(link);
    if (!linkFolder.empty()) {
      if (const int error = folder.enter(linkFolder)) {
        end.facts = missing(error);
        return end;
      }
    }
    name = link.substr(nameStart(link));
  }
  // Past the kernel's limit the walk stops on a link, and opening the name reports the loop.
  end.onLink = true;
  return end;
}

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
  int hops = 0;
  int error = 0;
  descriptor_ = walkFolder(AT_FDCWD, folder, hops, error);
  return descriptor_ >= 0 ? 0 : error;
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
