#include <cstdio>

#include "tessmend/batch_run.h"
#include "platform/interrupt_cleanup.h"

#ifdef _WIN32
#include "platform/windows_text.h"

// Windows gives the command line in UTF-16 whatever the code page; the run takes it in UTF-8.
int wmain(int argc, wchar_t** argv) {
  const tessmend::Utf8Arguments arguments(argc, argv);
  tessmend::InterruptCleanup cleanup;
  return tessmend::runBatch(arguments.count(), arguments.values(), stdout, &cleanup);
}
#else
int main(int argc, char** argv) {
  tessmend::InterruptCleanup cleanup;
  return tessmend::runBatch(argc, argv, stdout, &cleanup);
}
#endif
