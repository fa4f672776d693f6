#include "parallel/file_key.h"

#include <filesystem>
#include <system_error>

#include "driver/files.h"
#include "driver/named_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessmend {
namespace {

// As many symbolic links as the kernel follows from an output to the file it names.
constexpr int kLinkHops = 40;

bool isSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

std::string identityText(char kind, const FileIdentity& identity) {
  return kind + std::to_string(identity.device) + ":" + std::to_string(identity.number);
}

void foldCase(std::string& text) {
#ifdef _WIN32
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
#else
  static_cast<void>(text);
#endif
}

#ifndef _WIN32
// The path a missing file would be made at when `path` is a symbolic link that leads to no
// file: the end of its chain of links, as an output is written through them.
std::string endOfLinks(const std::string& path) {
  std::string target = path;
  for (int hop = 0; hop < kLinkHops; ++hop) {
    struct stat status;
    if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    std::string link(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t size = readlink(target.c_str(), link.data(), link.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= link.size()) break;
    link.resize(static_cast<std::size_t>(size));
    std::size_t folderEnd = target.size();
    while (folderEnd > 0 && !isSeparator(target[folderEnd - 1])) --folderEnd;
    target = link[0] == '/' ? link : target.substr(0, folderEnd) + link;
  }
  return target;
}
#endif

}  // namespace

const std::string& FileKeys::folderKey(const std::string& folder) {
  const auto found = folders_.find(folder);
  if (found != folders_.end()) return found->second;
  FileIdentity identity;
  std::string key = identifyPath(folder.empty() ? "." : folder, identity)
                        ? identityText('/', identity)
                        : std::string();
  return folders_.emplace(folder, std::move(key)).first->second;
}

std::string FileKeys::keyOf(const std::string& path) {
  std::string target = path;
#ifdef _WIN32
  FileIdentity identity;
  if (identifyPath(path, identity)) return identityText('=', identity);
#else
  // Most names are no link: one lstat then says what identifyPath's stat would, and whether
  // there is a file at all.
  struct stat status;
  if (lstat(path.c_str(), &status) == 0) {
    if (!S_ISLNK(status.st_mode)) {
      return identityText('=', {static_cast<std::uint64_t>(status.st_dev),
                                static_cast<std::uint64_t>(status.st_ino)});
    }
    FileIdentity identity;
    if (identifyPath(path, identity)) return identityText('=', identity);
    target = endOfLinks(path);
  }
#endif
  std::size_t nameStart = target.size();
  while (nameStart > 0 && !isSeparator(target[nameStart - 1])) --nameStart;
  const std::string& folder = folderKey(target.substr(0, nameStart));
  if (!folder.empty()) {
    std::string name = target.substr(nameStart);
    foldCase(name);
    return folder + "/" + name;
  }
  const NamedFile named = nameFile(path);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(named.normal, error);
  std::string normal = error ? named.normal : absolute.lexically_normal().generic_string();
  foldCase(normal);
  return "~" + normal;
}

}  // namespace tessmend
