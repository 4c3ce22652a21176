# Writes OUTPUT, the package's copyright file in Debian's machine-readable
# format, from INPUT, the MIT licence: its copyright line and its text, which
# Debian calls the Expat licence. Run with cmake -P.

file(READ ${INPUT} licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "${INPUT}: not the MIT licence, whose copyright line "
                      "and text this script copies")
endif()
set(holder "${CMAKE_MATCH_1}")
set(text "${CMAKE_MATCH_2}")
# Every line of a field's text after its first starts with a space, and an
# empty line of it is written as " .".
string(REPLACE "\n" "\n " text " ${text}")
string(REPLACE "\n \n" "\n .\n" text "${text}")
file(WRITE ${OUTPUT}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quillet

Files: *
Copyright: ${holder}
License: Expat
${text}
")
