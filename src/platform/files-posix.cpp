#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "dxf/error_number.h"
#include "platform/files.h"
#include "platform/open_folder.h"

namespace tessmend {
namespace {

PathFacts missing(int error) {
  PathFacts facts;
  facts.error = error;
  return facts;
}

bool isDirectory(std::FILE* file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

PathFacts factsOfStatus(const struct stat& status) {
  PathFacts facts;
  facts.kind = S_ISREG(status.st_mode)   ? PathKind::kRegular
               : S_ISDIR(status.st_mode) ? PathKind::kFolder
                                         : PathKind::kOther;
  facts.identified = true;
  facts.identity.device = static_cast<std::uint64_t>(status.st_dev);
  facts.identity.number = static_cast<std::uint64_t>(status.st_ino);
  facts.links = static_cast<std::uint64_t>(status.st_nlink);
  facts.mode = static_cast<std::uint32_t>(status.st_mode & 07777);
  facts.owner = static_cast<std::uint32_t>(status.st_uid);
  facts.group = static_cast<std::uint32_t>(status.st_gid);
  facts.fifo = S_ISFIFO(status.st_mode);
  facts.socket = S_ISSOCK(status.st_mode);
  return facts;
}

FileHandle openForReading(const std::string& path, int& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = errnoOr(ENOENT);
    return FileHandle();
  }
  // A directory opens for reading and then fails at the first read.
  if (isDirectory(file)) {
    std::fclose(file);
    error = EISDIR;
    return FileHandle();
  }
  // Reads come in large blocks into the stream's own buffer, so stdio's would only copy twice.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return FileHandle(file);
}

FileHandle openForWriting(const std::string& path, int& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = errnoOr(EACCES);
    return FileHandle();
  }
  // A line given whole reaches the file whole, whatever stdio's buffer would have cut.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return FileHandle(file);
}

void setBinaryMode(std::FILE*) {}

bool identifyFile(std::FILE* file, FileIdentity& identity) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0) return false;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.number = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

bool identifyPath(const std::string& path, FileIdentity& identity) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.number = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

PathFacts describePath(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return missing(errnoOr(ENOENT));
  return factsOfStatus(status);
}

PathEnd followLinks(const std::string& path) {
  // A name that is no link, as most are, is answered by one question, its folders found by the
  // system: this names files, and writes nothing, so a link planted among its folders only
  // names the file it leads to, which the plan of a write then refuses.
  struct stat status;
  errno = 0;
  if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
    PathEnd end;
    end.target = path;
    end.facts = errno != 0 ? missing(errnoOr(ENOENT)) : factsOfStatus(status);
    return end;
  }
  OpenFolder folder;
  return followLinks(path, folder);
}

std::size_t nameStart(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && path[start - 1] != '/') --start;
  return start;
}

std::string comparedName(std::string name) {
  return name;
}

std::string normalPath(const std::string& path) {
  // Relative paths are taken from the current folder, which every pair shares, so the absolute
  // form only makes two spellings of one path meet.
  std::error_code error;
  const std::filesystem::path given(path);
  const std::filesystem::path absolute = std::filesystem::absolute(given, error);
  return (error ? given : absolute).lexically_normal().generic_string();
}

int writeAccess(const std::string& path) {
  return access(path.c_str(), W_OK) == 0 ? 0 : errnoOr(EACCES);
}

int folderTakesNewFile(const std::string& folder) {
  // Every caller has learnt from the path that no part of it is a file: access alone tells
  // whether the folder is there and takes a new name.
  const char* name = folder.empty() ? "." : folder.c_str();
  if (access(name, W_OK | X_OK) != 0) return errnoOr(EACCES);
  return 0;
}

int writingFolderError() {
  return EISDIR;
}

int writingFolderNameError(const std::string& path) {
  const PathFacts facts = describePath(path);
  if (facts.kind == PathKind::kFolder) return writingFolderError();
  if (facts.kind != PathKind::kMissing) return ENOTDIR;
  if (facts.error != ENOENT) return facts.error;
  std::string bare = path;
  while (!bare.empty() && bare.back() == '/') bare.pop_back();
  if (bare.empty()) return EISDIR;
  return folderTakesNewFile(folderPart(bare)) == 0 ? EISDIR : ENOENT;
}

int truncateFile(std::FILE* file) {
  errno = 0;
  return ftruncate(fileno(file), 0) == 0 ? 0 : errnoOr(EIO);
}

int outputChangedError() {
  return ESTALE;
}

std::uint64_t processId() {
  return static_cast<std::uint64_t>(getpid());
}

}  // namespace tessmend
