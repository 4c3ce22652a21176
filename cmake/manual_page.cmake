# Writes OUTPUT, the manual page INPUT with the release VERSION in its
# footer: the fourth argument of the .TH line, "Quillet" in the source,
# becomes "Quillet VERSION". The source page states no version, so that the
# one in project() is the only one, and still renders on its own
# (man -l doc/quillet.1). Run with cmake -P.

file(READ ${INPUT} page)
string(REGEX REPLACE "(\n\\.TH QUILLET 1 [^ \n]+ )\"Quillet\"( |\n)"
                     "\\1\"Quillet ${VERSION}\"\\2" stamped "${page}")
if(stamped STREQUAL page)
  message(FATAL_ERROR "${INPUT}: no line .TH QUILLET 1 <date> \"Quillet\" "
                      "to put the version ${VERSION} in")
endif()
file(WRITE ${OUTPUT} "${stamped}")
