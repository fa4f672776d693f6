#include "check/batch_check.h"
namespace tessmend { int runCheck(int, const char* const[], std::FILE*) { return 2; } }
