// The errno value that stands for a Windows error code in the program's reports (Windows builds
// only).
#pragma once

namespace tessmend {

// The errno value for the Windows error `error` (GetLastError): EEXIST, ENOENT, EACCES, ENOSPC,
// EINVAL, ENAMETOOLONG, or EIO for any other.
int errnoOfWindowsError(unsigned long error);

}  // namespace tessmend
