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

// The path a missing file would be made at: the end of the chain of symbolic links `path`
// starts, as an output is written through them. Windows outputs are not followed.
std::string madeAt(const std::string& path) {
  std::string target = path;
#ifndef _WIN32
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
#endif
  return target;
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

}  // namespace

std::string fileKey(const std::string& path) {
  const NamedFile named = nameFile(path);
  if (named.known) return identityText('=', named.identity);

  const std::string target = madeAt(path);
  std::size_t nameStart = target.size();
  while (nameStart > 0 && !isSeparator(target[nameStart - 1])) --nameStart;
  std::string folder = target.substr(0, nameStart);
  if (folder.empty()) folder = ".";
  FileIdentity folderIdentity;
  if (identifyPath(folder, folderIdentity)) {
    std::string name = target.substr(nameStart);
    foldCase(name);
    return identityText('/', folderIdentity) + "/" + name;
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(named.normal, error);
  std::string normal = error ? named.normal : absolute.lexically_normal().generic_string();
  foldCase(normal);
  return "~" + normal;
}

}  // namespace tessmend
