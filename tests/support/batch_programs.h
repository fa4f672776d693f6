// The programs that must print the same report and write the same files for tessmend's command
// line: tessmend itself, and tessmend-parallel on four threads. Fixtures of end-to-end tests
// take one as their parameter, so that every case runs through both.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tessmend_test {

struct BatchProgram {
  const char* name;  // in the test's name
  const char* executable;
  std::vector<std::string> options;  // before tessmend's own arguments

  // The program's arguments for tessmend's `args`.
  std::vector<std::string> with(const std::vector<std::string>& args) const {
    std::vector<std::string> all = options;
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
};

inline const BatchProgram kTessmend{"Tessmend", TESSMEND_EXE, {}};
inline const BatchProgram kParallel{"Parallel", TESSMEND_PARALLEL_EXE, {"-j", "4"}};

inline std::string programName(const ::testing::TestParamInfo<BatchProgram>& info) {
  return info.param.name;
}

inline void PrintTo(const BatchProgram& program, std::ostream* out) {
  *out << program.name;
}

}  // namespace tessmend_test

// Runs every TEST_P of `fixture` through tessmend and tessmend-parallel.
#define TESSMEND_BOTH_PROGRAMS(fixture)                                          \
  INSTANTIATE_TEST_SUITE_P(                                                      \
      BothPrograms, fixture,                                                     \
      ::testing::Values(::tessmend_test::kTessmend, ::tessmend_test::kParallel), \
      ::tessmend_test::programName)
