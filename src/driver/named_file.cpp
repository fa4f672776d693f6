#include "driver/named_file.h"

#include <filesystem>

#ifdef _WIN32
#include "driver/windows_text.h"
#endif

namespace tessmend {

NamedFile nameFile(const std::string& path) {
  NamedFile file;
  file.known = identifyPath(path, file.identity);
#ifdef _WIN32
  // A narrow std::filesystem::path is read in a code page; the wide form is the one every open
  // reads.
  file.normal =
      utf8Text(std::filesystem::path(wideText(path)).lexically_normal().generic_wstring());
  // Windows names are the same in any case.
  for (char& c : file.normal) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
#else
  file.normal = std::filesystem::path(path).lexically_normal().generic_string();
#endif
  return file;
}

bool sameFile(const NamedFile& a, const NamedFile& b) {
  if (a.known != b.known) return false;
  return a.known ? a.identity == b.identity : a.normal == b.normal;
}

}  // namespace tessmend
