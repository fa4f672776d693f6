# Writes one file of a package from its source, at build time (see packaging.cmake).
#
#   cmake -DMODE=gzip -DTOOL=GZIP -DIN=FILE -DOUT=FILE.gz -P package-file.cmake
#     compressed as Debian's policy asks: at the best ratio and without the source's name and
#     time stamp, so that the same source always gives the same bytes.
#   cmake -DMODE=text [-DTOOL=GROFF] -DIN=FILE -DOUT=FILE -P package-file.cmake
#     as a Windows user opens it: CR LF line ends, which every editor there shows as lines. With
#     TOOL, IN is a manual page, rendered first as plain ASCII: no escape sequences, overstrikes
#     or code page to guess, and no words hyphenated across lines, so a search finds every word.
if(MODE STREQUAL "gzip")
  get_filename_component(folder "${OUT}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND "${TOOL}" -9 -n -c "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE "${OUT}")
    message(FATAL_ERROR "${TOOL} cannot compress ${IN} (${status})")
  endif()
elseif(MODE STREQUAL "text")
  if(TOOL)
    execute_process(COMMAND "${TOOL}" -man -Tascii -P-cbou -rHY=0 "${IN}"
                    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
      message(FATAL_ERROR "${TOOL} cannot render ${IN} (${status}):\n${errors}")
    endif()
  else()
    file(READ "${IN}" text)
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${OUT}" "${text}")
else()
  message(FATAL_ERROR "package-file.cmake: MODE must be gzip or text, not '${MODE}'")
endif()
