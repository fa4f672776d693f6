// Must not compile: an internal header of the core, reached only through tessmend::core.
#include "dxf/conversion.h"

int main() {
  return 0;
}
