#include <cstdio>

#include "check/batch_check.h"

#ifdef _WIN32
#include "platform/windows_text.h"

// Windows gives the command line in UTF-16 whatever the code page; the check takes it in UTF-8.
int wmain(int argc, wchar_t** argv) {
  const tessmend::Utf8Arguments arguments(argc, argv);
  return tessmend::runCheck(arguments.count(), arguments.values(), stdout);
}
#else
int main(int argc, char** argv) {
  return tessmend::runCheck(argc, argv, stdout);
}
#endif
