// What a test of the drawings written by other programs (TESSMEND_REALDXF_DIR, which is read
// where it lies) does where they are not there.
#pragma once

#include <filesystem>

namespace tessmend_test {

// Skips the calling test for want of the drawings in `folder`, or fails it when the environment
// holds TESSMEND_REQUIRE_REALDXF=1, as CI sets it, so that a clone without them cannot pass for
// one that tested them. The caller returns at once.
void withoutRealDrawings(const std::filesystem::path& folder);

}  // namespace tessmend_test
