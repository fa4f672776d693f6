#include "platform/program_entry.h"
#include "platform/windows_text.h"

// Windows gives the command line in UTF-16 whatever the code page; the programs take it in UTF-8.
int wmain(int argc, wchar_t** argv) {
  const tessmend::Utf8Arguments arguments(argc, argv);
  return tessmend::programMain(arguments.count(), arguments.values());
}
