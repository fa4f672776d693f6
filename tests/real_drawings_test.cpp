// The switch that makes a missing folder of real drawings fail the tests that read it. CTest runs
// this test by itself, with and without TESSMEND_REQUIRE_REALDXF=1 (tests/CMakeLists.txt), and
// checks which of the two it gave.
#include "support/real_drawings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace tessmend_test {
namespace {

TEST(RealDrawingsSwitch, MissingFolderSkipsOrFails) {
  const std::filesystem::path missing =
      std::filesystem::path(TESSMEND_EXAMPLES_DIR) / "no such folder";
  std::error_code error;
  if (!std::filesystem::is_directory(missing, error)) return withoutRealDrawings(missing);
  ADD_FAILURE() << missing << " is there";
}

}  // namespace
}  // namespace tessmend_test
