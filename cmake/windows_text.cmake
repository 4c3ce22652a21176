# Writes OUTPUT as a Windows text file, with CR LF line ends: INPUT itself,
# or, with GROFF set, the manual page INPUT rendered as plain text (no bold
# or underline by overstriking, no escape sequences). Run with cmake -P.

if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${INPUT}
                  RESULT_VARIABLE status
                  OUTPUT_VARIABLE text
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "${GROFF} ${INPUT} (status ${status}):\n${errors}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
