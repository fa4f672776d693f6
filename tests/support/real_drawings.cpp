#include "support/real_drawings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace tessmend_test {
namespace {

// GTEST_SKIP returns from the function it stands in, which must give nothing.
void skip(const std::filesystem::path& folder) {
  GTEST_SKIP() << "skipped: no drawings of other programs in " << folder;
}

}  // namespace

void withoutRealDrawings(const std::filesystem::path& folder) {
  const char* required = std::getenv("TESSMEND_REQUIRE_REALDXF");
  if (required != nullptr && std::strcmp(required, "1") == 0) {
    ADD_FAILURE() << "no drawings of other programs in " << folder
                  << ", and TESSMEND_REQUIRE_REALDXF=1 requires them";
  } else {
    skip(folder);
  }
}

}  // namespace tessmend_test
