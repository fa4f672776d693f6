#include "batch/named_file.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include "platform/windows_text.h"
#else
#include <sys/stat.h>
#endif

namespace tessmend {
namespace {

// Windows names are the same in any case.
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

MadePath madePath(const std::string& path) {
  std::string target = path;
#ifndef _WIN32
  struct stat status;
  followLinks(path, target, status);
#endif
  MadePath made;
  const std::size_t start = nameStart(target);
  made.folder = target.substr(0, start);
  made.name = target.substr(start);
  foldCase(made.name);
  return made;
}

NamedFile nameFile(const std::string& path) {
  NamedFile file;
  file.known = identifyPath(path, file.identity);
  MadePath made = madePath(path);
  file.placed = identifyPath(made.folder.empty() ? "." : made.folder, file.folder);
  file.name = std::move(made.name);
  // Relative paths are taken from the current folder, which every pair shares, so the absolute
  // form only makes two spellings of one path meet.
  std::error_code error;
#ifdef _WIN32
  // A narrow std::filesystem::path is read in a code page; the wide form is the one every open
  // reads.
  const std::filesystem::path given(wideText(path));
  const std::filesystem::path absolute = std::filesystem::absolute(given, error);
  file.normal = utf8Text((error ? given : absolute).lexically_normal().generic_wstring());
#else
  const std::filesystem::path given(path);
  const std::filesystem::path absolute = std::filesystem::absolute(given, error);
  file.normal = (error ? given : absolute).lexically_normal().generic_string();
#endif
  foldCase(file.normal);
  return file;
}

bool sameFile(const NamedFile& a, const NamedFile& b) {
  if (a.known && b.known && a.identity == b.identity) return true;
  if (a.placed != b.placed) return false;
  return a.placed ? a.folder == b.folder && a.name == b.name : a.normal == b.normal;
}

}  // namespace tessmend
