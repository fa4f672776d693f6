# Each fuzz target built a second time, with a plain main (replay_main.cpp) in place of
# libFuzzer's, by whatever compiler builds the tests, and its seed corpus replayed as CTest cases:
# under gcc in the default build, and under the sanitizers of the asan and tsan builds. The seeds
# are read where they lie: fuzz/seeds, the bundled examples and, where the folder exists, the
# real drawings, which are never copied into the repository. Included from tests/CMakeLists.txt.
set(TESSMEND_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

file(GLOB TESSMEND_FUZZ_EXAMPLE_SEEDS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/examples/*.dxf")
set(TESSMEND_FUZZ_REAL_SEEDS "")
if(IS_DIRECTORY "${TESSMEND_REALDXF_DIR}")
  file(GLOB TESSMEND_FUZZ_REAL_SEEDS "${TESSMEND_REALDXF_DIR}/*.dxf" "${TESSMEND_REALDXF_DIR}/*.DXF")
endif()

foreach(name IN ITEMS conversion coordinate format_soak batch_text)
  add_executable(fuzz_replay_${name} ${TESSMEND_FUZZ_DIR}/${name}_fuzzer.cpp
                                     ${TESSMEND_FUZZ_DIR}/replay_main.cpp)
  target_link_libraries(fuzz_replay_${name} PRIVATE tessmend_batch tessmend_warnings)
endforeach()

add_executable(fuzz_replay_echo_soak ${TESSMEND_FUZZ_DIR}/echo_soak_fuzzer.cpp
                                    ${TESSMEND_FUZZ_DIR}/replay_main.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/support/plain_reader.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/support/dxf_text.cpp)
target_link_libraries(fuzz_replay_echo_soak PRIVATE tessmend_reference tessmend_warnings)

foreach(name IN ITEMS codes_text codes_binary)
  add_executable(fuzz_replay_${name} ${TESSMEND_FUZZ_DIR}/${name}_fuzzer.cpp
                                     ${TESSMEND_FUZZ_DIR}/replay_main.cpp
                                     ${PROJECT_SOURCE_DIR}/tests/support/plain_groups.cpp
                                     ${PROJECT_SOURCE_DIR}/tests/support/plain_reader.cpp
                                     ${PROJECT_SOURCE_DIR}/tests/support/dxf_text.cpp)
  target_include_directories(fuzz_replay_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_replay_${name} PRIVATE tessmend_internal tessmend_warnings)
endforeach()

add_executable(fuzz_replay_merge ${TESSMEND_FUZZ_DIR}/merge_fuzzer.cpp
                                 ${TESSMEND_FUZZ_DIR}/replay_main.cpp)
target_link_libraries(fuzz_replay_merge PRIVATE tessmend_parallel tessmend_warnings)
if(NOT WIN32)
  add_executable(fuzz_replay_batch_check ${TESSMEND_FUZZ_DIR}/batch_check_fuzzer.cpp
                                         ${TESSMEND_FUZZ_DIR}/replay_main.cpp)
  target_link_libraries(fuzz_replay_batch_check PRIVATE tessmend_check tessmend_warnings)
  add_test(NAME fuzz.batch_check.ReplaysSeeds
           COMMAND fuzz_replay_batch_check ${TESSMEND_FUZZ_DIR}/seeds/batch_check)
endif()

add_test(NAME fuzz.conversion.ReplaysExamples
         COMMAND fuzz_replay_conversion ${TESSMEND_FUZZ_EXAMPLE_SEEDS})
if(TESSMEND_FUZZ_REAL_SEEDS)
  add_test(NAME fuzz.conversion.ReplaysRealDrawings
           COMMAND fuzz_replay_conversion ${TESSMEND_FUZZ_REAL_SEEDS})
endif()
add_test(NAME fuzz.codes_text.ReplaysExamples
         COMMAND fuzz_replay_codes_text ${TESSMEND_FUZZ_EXAMPLE_SEEDS})
foreach(name IN ITEMS coordinate format_soak batch_text codes_text codes_binary merge echo_soak)
  add_test(NAME fuzz.${name}.ReplaysSeeds
           COMMAND fuzz_replay_${name} ${TESSMEND_FUZZ_DIR}/seeds/${name})
endforeach()

# The seeds replay in moments: the quick tier.
get_directory_property(fuzz_replay_tests TESTS)
list(FILTER fuzz_replay_tests INCLUDE REGEX "^fuzz\\.")
set_tests_properties(${fuzz_replay_tests} PROPERTIES LABELS quick)
