/*
 * Builds the platform-independent file helpers on each system's own describePath and nameStart.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstring>

#include "dxf/error_number.h"

namespace tessmend {

int FileHandle::close() {
  if (file_ == nullptr) return 0;
  errno = 0;
  const int status = std::fclose(file_);
  // Even a failed fclose ends the stream, so the destructor must not close it again.
  file_ = nullptr;
  return status == 0 ? 0 : errnoOr(EIO);
}

PathKind pathKind(const std::string& path) {
  return describePath(path).kind;
}

std::string folderPart(const std::string& path) {
  return path.substr(0, nameStart(path));
}

std::string reasonText(int error) {
  return std::strerror(error);
}

}  // namespace tessmend
