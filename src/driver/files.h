// The few file-system questions the batch driver asks, answered the same way on every platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tessmend {

// What makes two names refer to one file: device and file number.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;

  bool operator==(const FileIdentity& other) const {
    return device == other.device && number == other.number;
  }
};

// Opens `path` for binary reading. Returns nullptr with `error` set to an errno value when it
// cannot be opened or names a directory (EISDIR).
std::FILE* openForReading(const std::string& path, int& error);

// Opens `path` for binary writing, creating or truncating it. Returns nullptr with `error` set
// to an errno value on failure.
std::FILE* openForWriting(const std::string& path, int& error);

// The identity of an open file; returns false if the system cannot tell it.
bool identifyFile(std::FILE* file, FileIdentity& identity);

// The identity of the existing file `path` names, following symbolic links; returns false if
// there is no such file or the system cannot tell.
bool identifyPath(const std::string& path, FileIdentity& identity);

// The C library's text for an errno value.
std::string reasonText(int error);

}  // namespace tessmend
