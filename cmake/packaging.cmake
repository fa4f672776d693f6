# The install rules and the packages, included from CMakeLists.txt when TESSMEND_INSTALL is on.
#
# Two components: `tool`, the programs with their manual pages, and `dev`, the library for
# development: the static core, its public headers and the CMake package that
# find_package(tessmend) reads. On Linux CPack makes one Debian package of each, with what
# Debian's policy asks of a package: its copyright and changelog, compressed manual pages,
# stripped programs, computed dependencies. On Windows it makes one ZIP of the tool component,
# whose readers get the manuals, the README and the licence as text files.

# The programs of the tool component, by target name, each with its manual page docs/NAME.1. A
# name whose target does not exist (yet) is left out, so a program may be listed before it lands.
set(TESSMEND_TOOL_PROGRAMS tessmend tessmend-check tessmend-parallel)

set(TESSMEND_TOOL_PACKAGE tessmend)
set(TESSMEND_DEV_PACKAGE libtessmend-dev)
set(TESSMEND_MAINTAINER "Tessmend developers <dorvell@example.com>")
set(TESSMEND_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
set(TESSMEND_PACKAGE_FILE ${CMAKE_CURRENT_LIST_DIR}/package-file.cmake)

# The version is the project's alone. The manual pages' .TH lines and the changelog's newest
# entry must name this version, so that a new version cannot be packaged before its pages say it
# and its entry is written; the pages hold it themselves, so that `man -l docs/NAME.1` shows it.
string(REPLACE "." "\\." TESSMEND_VERSION_REGEX "${PROJECT_VERSION}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/docs/changelog ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/changelog TESSMEND_NEWEST_CHANGE LIMIT_COUNT 1)
if(NOT TESSMEND_NEWEST_CHANGE MATCHES "^tessmend \\(${TESSMEND_VERSION_REGEX}\\) ")
  message(FATAL_ERROR "docs/changelog: the newest entry, '${TESSMEND_NEWEST_CHANGE}', is not the "
                      "one of version ${PROJECT_VERSION}")
endif()

# Windows users unpack the archive into a folder of their choice and start the programs from
# it, so everything lies side by side at its top; elsewhere the usual tree.
if(WIN32)
  set(TESSMEND_TOOL_BINDIR .)
else()
  set(TESSMEND_TOOL_BINDIR ${CMAKE_INSTALL_BINDIR})
endif()

# The recipes that run a batch's parts on many machines, tools/SCRIPT installed as NAME, each
# with its manual page docs/NAME.1: shell scripts for the machines that run ssh and Slurm, so not
# in the Windows archive.
set(TESSMEND_TOOL_SCRIPTS parallel-ssh.sh=tessmend-parallel-ssh slurm-batch.sh=tessmend-slurm-batch)
set(TESSMEND_TOOL_SCRIPT_NAMES "")
if(NOT WIN32)
  foreach(script_and_name IN LISTS TESSMEND_TOOL_SCRIPTS)
    string(REPLACE "=" ";" script_and_name "${script_and_name}")
    list(GET script_and_name 0 script)
    list(GET script_and_name 1 name)
    install(PROGRAMS tools/${script} DESTINATION ${TESSMEND_TOOL_BINDIR} RENAME ${name}
            COMPONENT tool)
    list(APPEND TESSMEND_TOOL_SCRIPT_NAMES ${name})
  endforeach()
endif()

set(TESSMEND_TOOL_PAGES "")
foreach(program IN LISTS TESSMEND_TOOL_PROGRAMS TESSMEND_TOOL_SCRIPT_NAMES)
  if(NOT TARGET ${program} AND NOT program IN_LIST TESSMEND_TOOL_SCRIPT_NAMES)
    continue()
  endif()
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${TESSMEND_TOOL_BINDIR} COMPONENT tool)
  endif()
  set(page ${PROJECT_SOURCE_DIR}/docs/${program}.1)
  if(NOT EXISTS ${page})
    message(WARNING "${program} has no manual page docs/${program}.1: it is packaged without one")
    continue()
  endif()
  # Copied, so that configuring runs again, and checks again, when a page changes.
  configure_file(${page} ${TESSMEND_PACKAGING_DIR}/pages/${program}.1 COPYONLY)
  file(STRINGS ${page} title REGEX "^\\.TH " LIMIT_COUNT 1)
  if(NOT title MATCHES "\"tessmend ${TESSMEND_VERSION_REGEX}\"")
    message(FATAL_ERROR "docs/${program}.1: the .TH line must name \"tessmend ${PROJECT_VERSION}\", "
                        "the project's version: ${title}")
  endif()
  list(APPEND TESSMEND_TOOL_PAGES ${program})
endforeach()

# The programs' hardening (_FORTIFY_SOURCE, -z now) is set in CMakeLists.txt, for every build.

# The library, its headers and its CMake package.
set(TESSMEND_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tessmend)
install(TARGETS tessmend_core EXPORT tessmend-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(DIRECTORY include/tessmend DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT tessmend-targets NAMESPACE tessmend:: DESTINATION ${TESSMEND_PACKAGE_DIR}
        COMPONENT dev)
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/tessmend-config.cmake.in tessmend-config.cmake
                              INSTALL_DESTINATION ${TESSMEND_PACKAGE_DIR})
# While the version is 0.x a minor release may change the API, so only the same 0.x matches.
write_basic_package_version_file(tessmend-config-version.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tessmend-config.cmake
              ${PROJECT_BINARY_DIR}/tessmend-config-version.cmake
        DESTINATION ${TESSMEND_PACKAGE_DIR} COMPONENT dev)

# The files written at build time: compressed pages and changelog here, text files for Windows.
# The programs carry xxHash's XXH3 (compiled in from its header, for the part reports' digests),
# whose BSD licence asks that its notice go with them: read from the header the build took.
file(READ ${TESSMEND_XXHASH_HEADER} xxhash_header LIMIT 4096)
string(FIND "${xxhash_header}" " * Redistribution" xxhash_start)
string(FIND "${xxhash_header}" "SUCH DAMAGE." xxhash_end)
if(NOT xxhash_header MATCHES "\n \\* Copyright \\(C\\) ([^\n]+)\n" OR xxhash_start LESS 0
   OR xxhash_end LESS xxhash_start)
  message(FATAL_ERROR "${TESSMEND_XXHASH_HEADER}: no copyright and licence notice where expected")
endif()
set(xxhash_holder "${CMAKE_MATCH_1}")
math(EXPR xxhash_length "${xxhash_end} + 12 - ${xxhash_start}")
string(SUBSTRING "${xxhash_header}" ${xxhash_start} ${xxhash_length} xxhash_licence)
string(REPLACE "\n *\n" "\n\n" xxhash_licence "${xxhash_licence}")
string(REGEX REPLACE "(^|\n) \\* " "\\1" xxhash_licence "${xxhash_licence}")
file(WRITE ${TESSMEND_PACKAGING_DIR}/xxhash-notice.txt
     "The programs include xxHash's XXH3 hash, under this notice:\n\nCopyright (C) ${xxhash_holder}\n\n${xxhash_licence}\n")

set(TESSMEND_PACKAGE_FILES "")
if(WIN32)
  # groff comes with man (Debian: groff-base), so every machine that reads the pages has it.
  find_program(TESSMEND_GROFF groff)
  if(NOT TESSMEND_GROFF)
    message(WARNING "groff not found (Debian: groff-base): the archive holds no manuals")
    set(TESSMEND_TOOL_PAGES "")
  endif()
  set(text_sources "README.md=README.txt" "LICENSE=LICENSE.txt")
  foreach(source_and_text IN LISTS text_sources)
    string(REPLACE "=" ";" source_and_text "${source_and_text}")
    list(GET source_and_text 0 source)
    list(GET source_and_text 1 text)
    add_custom_command(OUTPUT ${TESSMEND_PACKAGING_DIR}/windows/${text}
      COMMAND ${CMAKE_COMMAND} -DMODE=text -DIN=${PROJECT_SOURCE_DIR}/${source}
              -DOUT=${TESSMEND_PACKAGING_DIR}/windows/${text} -P ${TESSMEND_PACKAGE_FILE}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${TESSMEND_PACKAGE_FILE}
      COMMENT "Writing ${text} for the Windows archive" VERBATIM)
    list(APPEND TESSMEND_PACKAGE_FILES ${TESSMEND_PACKAGING_DIR}/windows/${text})
  endforeach()
  add_custom_command(OUTPUT ${TESSMEND_PACKAGING_DIR}/windows/XXHASH-LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -DMODE=text -DIN=${TESSMEND_PACKAGING_DIR}/xxhash-notice.txt
            -DOUT=${TESSMEND_PACKAGING_DIR}/windows/XXHASH-LICENSE.txt -P ${TESSMEND_PACKAGE_FILE}
    DEPENDS ${TESSMEND_PACKAGING_DIR}/xxhash-notice.txt ${TESSMEND_PACKAGE_FILE}
    COMMENT "Writing XXHASH-LICENSE.txt for the Windows archive" VERBATIM)
  list(APPEND TESSMEND_PACKAGE_FILES ${TESSMEND_PACKAGING_DIR}/windows/XXHASH-LICENSE.txt)
  foreach(program IN LISTS TESSMEND_TOOL_PAGES)
    set(page ${TESSMEND_PACKAGING_DIR}/pages/${program}.1)
    add_custom_command(OUTPUT ${TESSMEND_PACKAGING_DIR}/windows/${program}.txt
      COMMAND ${CMAKE_COMMAND} -DMODE=text -DTOOL=${TESSMEND_GROFF} -DIN=${page}
              -DOUT=${TESSMEND_PACKAGING_DIR}/windows/${program}.txt -P ${TESSMEND_PACKAGE_FILE}
      DEPENDS ${page} ${TESSMEND_PACKAGE_FILE}
      COMMENT "Rendering the manual of ${program} as text" VERBATIM)
    list(APPEND TESSMEND_PACKAGE_FILES ${TESSMEND_PACKAGING_DIR}/windows/${program}.txt)
  endforeach()
  install(FILES ${TESSMEND_PACKAGE_FILES} DESTINATION . COMPONENT tool)
else()
  find_program(TESSMEND_GZIP gzip REQUIRED)
  set(compressed "")
  set(compressed_pages "")
  foreach(program IN LISTS TESSMEND_TOOL_PAGES)
    list(APPEND compressed "${TESSMEND_PACKAGING_DIR}/pages/${program}.1=man1/${program}.1.gz")
    list(APPEND compressed_pages ${TESSMEND_PACKAGING_DIR}/man1/${program}.1.gz)
  endforeach()
  list(APPEND compressed "${PROJECT_SOURCE_DIR}/docs/changelog=changelog.gz")
  foreach(source_and_gzip IN LISTS compressed)
    string(REPLACE "=" ";" source_and_gzip "${source_and_gzip}")
    list(GET source_and_gzip 0 source)
    list(GET source_and_gzip 1 gzip)
    add_custom_command(OUTPUT ${TESSMEND_PACKAGING_DIR}/${gzip}
      COMMAND ${CMAKE_COMMAND} -DMODE=gzip -DTOOL=${TESSMEND_GZIP} -DIN=${source}
              -DOUT=${TESSMEND_PACKAGING_DIR}/${gzip} -P ${TESSMEND_PACKAGE_FILE}
      DEPENDS ${source} ${TESSMEND_PACKAGE_FILE}
      COMMENT "Compressing ${gzip}" VERBATIM)
    list(APPEND TESSMEND_PACKAGE_FILES ${TESSMEND_PACKAGING_DIR}/${gzip})
  endforeach()
  install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)

  # The copyright file in Debian's machine-readable format, from LICENSE: the MIT licence, whose
  # text that format names Expat.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
    message(FATAL_ERROR "LICENSE: no 'Copyright (c) YEAR HOLDER' line before the licence text")
  endif()
  set(copyright_holder "${CMAKE_MATCH_1}")
  # Continuation lines start with a blank, and a blank line within the text is " .".
  string(REPLACE "\n\n" "\n.\n" license_text "${CMAKE_MATCH_2}")
  string(REPLACE "\n" "\n " license_text " ${license_text}")
  string(REPLACE "\n\n" "\n.\n" xxhash_text "${xxhash_licence}")
  string(REPLACE "\n" "\n " xxhash_text " ${xxhash_text}")
  file(WRITE ${TESSMEND_PACKAGING_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tessmend
Upstream-Contact: ${TESSMEND_MAINTAINER}
Comment: Tessmend is free software under the MIT licence, the text Debian calls Expat.

Files: *
Copyright: ${copyright_holder}
License: Expat
${license_text}

Files: xxhash.h
Copyright: ${xxhash_holder}
License: BSD-2-Clause
${xxhash_text}
Comment: xxHash's header, whose XXH3 hash the programs include.
")

  # Each package has its own folder of documentation, which Debian requires of every package.
  foreach(component_and_package IN ITEMS "tool=${TESSMEND_TOOL_PACKAGE}" "dev=${TESSMEND_DEV_PACKAGE}")
    string(REPLACE "=" ";" component_and_package "${component_and_package}")
    list(GET component_and_package 0 component)
    list(GET component_and_package 1 package)
    install(FILES ${TESSMEND_PACKAGING_DIR}/copyright ${TESSMEND_PACKAGING_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endforeach()

  # A stripped install (CPack's) strips as Debian strips its own packages: the compilers' .comment
  # notes go as well, and from the static library its debugging sections, while it keeps the
  # symbol table that linking needs (which is why CMake's own strip leaves it alone).
  function(tessmend_strip_installed component file)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" ${ARGN} --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\" COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${component})
  endfunction()
  if(CMAKE_STRIP)
    foreach(program IN LISTS TESSMEND_TOOL_PROGRAMS)
      if(TARGET ${program})
        tessmend_strip_installed(tool ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>)
      endif()
    endforeach()
    tessmend_strip_installed(dev ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:tessmend_core>
                             --strip-debug --enable-deterministic-archives)
  endif()
endif()
add_custom_target(tessmend_package_files ALL DEPENDS ${TESSMEND_PACKAGE_FILES})

set(CPACK_PACKAGE_NAME tessmend)
set(CPACK_PACKAGE_VENDOR "Tessmend developers")
set(CPACK_PACKAGE_CONTACT "${TESSMEND_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  # The archive holds the programs alone: one archive of the tool component.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};tool;/")
else()
  # One package per component: tessmend, the programs, and libtessmend-dev, the library.
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL tool dev)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSMEND_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from what the programs link, by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${TESSMEND_TOOL_PACKAGE})
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
  # The first line of a description is the package's summary; CPack indents the rest as Debian
  # wants it, a blank line becoming " .".
  set(CPACK_DEBIAN_TOOL_DESCRIPTION "rebuild quads from pairs of triangles in DXF drawings
Many mesh exporters store every four-cornered face of a surface as two
consecutive 3DFACE triangles that share an edge. tessmend reads a batch file
of input and output DXF paths and joins each such pair back into one
four-corner 3DFACE, writing a new, minimal DXF file that holds only the
quads. It is a console tool for converting many drawings unattended, from
scripts; an output is replaced only once it is complete.

tessmend-check reads a batch and every drawing it lists as tessmend does,
and as a DXF reader does, and reports before a run what would not convert
as meant: coordinates misread, pairs skipped, outputs that would be lost.

tessmend-parallel runs a batch on every core, and its parts on many
machines, with the same files and the same report as one tessmend run;
tessmend-parallel-ssh runs the parts over ssh with GNU parallel, and
tessmend-slurm-batch as a Slurm job array.")
  # The recipes' engines, for those who run them.
  set(CPACK_DEBIAN_TOOL_PACKAGE_SUGGESTS "parallel, openssh-client, slurm-client")
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${TESSMEND_DEV_PACKAGE})
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_DESCRIPTION "static C++17 library of the tessmend DXF quad converter
The converter of the tessmend program as a library, for programs that join
the triangle pairs of DXF drawings into quads themselves. Its one call
converts a drawing, from a FILE* or from a string, into exactly the bytes
tessmend writes, and keeps its state in the call, so that any number of
threads may convert at once.

This package holds the header <tessmend/convert.h>, the static library and
the CMake package that find_package(tessmend) reads (target tessmend::core).")
endif()
include(CPack)
