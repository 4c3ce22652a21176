# Fails when the manual page PAGE draws any message from groff -ww (every
# warning) or, if MANDOC is set, from mandoc -Tlint. Run with cmake -P.

function(check_quiet)
  execute_process(COMMAND ${ARGN}
                  RESULT_VARIABLE status
                  OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} (status ${status}):\n${out}${err}")
  endif()
endfunction()

check_quiet(${GROFF} -man -Tutf8 -ww -z ${PAGE})
if(MANDOC)
  check_quiet(${MANDOC} -Tlint ${PAGE})
endif()
