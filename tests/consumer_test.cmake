# Uses the library as another project does, with the compiler and flags of the build under test:
#   cmake -DROUTE=... -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK_DIR=... -DCONFIG=... -DGENERATOR=...
#         -DCXX=... -DCXX_FLAGS=... -DLINKER_FLAGS=... -P consumer_test.cmake
# ROUTE is one of
#   FindPackageOfInstalledTree  installs the build's development component into a fresh prefix
#                               and builds tests/consumer/ against it with find_package;
#   AddSubdirectoryOfSources    builds tests/consumer/from_source/, which adds the sources, and
#                               checks that the internal headers stay out of reach;
#   ReadmeShowsConsumer         checks that the README's library example is tests/consumer/.
# The built consumer must turn examples/grid-lf.dxf into examples/grid-quads.dxf exactly.
# WORK_DIR is emptied first and removed after a success.
cmake_minimum_required(VERSION 3.25)

set(consumer "${SOURCE_DIR}/tests/consumer")
set(examples "${SOURCE_DIR}/examples")

# Runs a command; a failure ends the test with the command's output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}\n${output}")
  endif()
endfunction()

# Configures the project in `source` into WORK_DIR/build as this build is configured.
function(configure_consumer source)
  run("${CMAKE_COMMAND}" -S "${source}" -B "${WORK_DIR}/build" -G "${GENERATOR}"
      "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" ${ARGN})
endfunction()

# Builds the consumer and checks what it does with the example grid.
function(check_quadify)
  run("${CMAKE_COMMAND}" --build "${WORK_DIR}/build" --config "${CONFIG}" --parallel)
  set(program "${WORK_DIR}/build/quadify${CMAKE_EXECUTABLE_SUFFIX}")
  if(NOT EXISTS "${program}")
    set(program "${WORK_DIR}/build/${CONFIG}/quadify${CMAKE_EXECUTABLE_SUFFIX}")
  endif()
  execute_process(COMMAND "${program}" "${examples}/grid-lf.dxf" "${WORK_DIR}/out.dxf"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "24 triangles, 12 quads\n" OR errors)
    message(FATAL_ERROR "quadify: status ${status}, output '${output}', errors '${errors}'")
  endif()
  run("${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/out.dxf" "${examples}/grid-quads.dxf")
endfunction()

# The text of the first block fenced as `language` in `text`, or a failure.
function(fenced_block text language result)
  string(FIND "${text}" "\n```${language}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "README: no ${language} block in 'Use it as a library'")
  endif()
  string(LENGTH "\n```${language}\n" opening)
  math(EXPR start "${start} + ${opening}")
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(FIND "${rest}" "```\n" length)
  string(SUBSTRING "${rest}" 0 ${length} block)
  set(${result} "${block}" PARENT_SCOPE)
endfunction()

if(CMAKE_HOST_WIN32)
  set(CMAKE_EXECUTABLE_SUFFIX .exe)
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

if(ROUTE STREQUAL "FindPackageOfInstalledTree")
  set(prefix "${WORK_DIR}/prefix")
  run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --config "${CONFIG}" --component dev
      --prefix "${prefix}")
  configure_consumer("${consumer}" "-DCMAKE_PREFIX_PATH=${prefix}")
  # The package must be the one just installed, not one found elsewhere on the machine.
  file(STRINGS "${WORK_DIR}/build/CMakeCache.txt" found REGEX "^tessmend_DIR:")
  string(FIND "${found}" "=${prefix}/" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "find_package found another tessmend: ${found}")
  endif()
  check_quadify()

elseif(ROUTE STREQUAL "AddSubdirectoryOfSources")
  configure_consumer("${consumer}/from_source" "-DTESSMEND_SOURCES=${SOURCE_DIR}")
  # A subproject leaves out the tests and the install rules unless asked for them.
  file(STRINGS "${WORK_DIR}/build/CMakeCache.txt" defaults
       REGEX "^TESSMEND_(BUILD_TESTS|INSTALL):BOOL=OFF$")
  list(LENGTH defaults count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "as a subproject, tests and install rules must be off: ${defaults}")
  endif()
  check_quadify()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/build" --config "${CONFIG}"
                          --target internal_header_probe
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(FIND "${output}" "dxf/conversion.h" named)
  if(status EQUAL 0 OR named EQUAL -1)
    message(FATAL_ERROR "an internal header was reachable through tessmend::core:\n${output}")
  endif()

elseif(ROUTE STREQUAL "ReadmeShowsConsumer")
  file(READ "${SOURCE_DIR}/README.md" readme)
  string(FIND "${readme}" "\n## Use it as a library\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "README: no section 'Use it as a library'")
  endif()
  string(SUBSTRING "${readme}" ${start} -1 section)
  string(SUBSTRING "${section}" 1 -1 section)
  string(FIND "${section}" "\n## " next)
  string(SUBSTRING "${section}" 0 ${next} section)
  foreach(file_and_language IN ITEMS "CMakeLists.txt|cmake" "main.cpp|cpp")
    string(REPLACE "|" ";" pair "${file_and_language}")
    list(GET pair 0 name)
    list(GET pair 1 language)
    fenced_block("${section}" ${language} shown)
    file(READ "${consumer}/${name}" actual)
    if(NOT shown STREQUAL actual)
      message(FATAL_ERROR "README's ${language} example differs from tests/consumer/${name}")
    endif()
  endforeach()

else()
  message(FATAL_ERROR "unknown ROUTE '${ROUTE}'")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
