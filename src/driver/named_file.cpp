#include "driver/named_file.h"

#include <filesystem>

namespace tessmend {

NamedFile nameFile(const std::string& path) {
  NamedFile file;
  file.known = identifyPath(path, file.identity);
  file.normal = std::filesystem::path(path).lexically_normal().generic_string();
#ifdef _WIN32
  // Windows names are the same in any case.
  for (char& c : file.normal) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
#endif
  return file;
}

bool sameFile(const NamedFile& a, const NamedFile& b) {
  if (a.known != b.known) return false;
  return a.known ? a.identity == b.identity : a.normal == b.normal;
}

}  // namespace tessmend
