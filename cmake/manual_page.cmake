# Writes OUTPUT, the manual page INPUT with the release VERSION in its
# footer: the fourth argument of the .TH line, "Quillet" in the source,
# becomes "Quillet VERSION". The source page states no version, so that the
# one in project() is the only one, and still renders on its own
# (man -l doc/quillet.1). The .TH line of doc/quillet-html.1 is alike.
# Run with cmake -P.

file(READ ${INPUT} page)
string(REGEX REPLACE "(\n\\.TH QUILLET(-HTML)? 1 [^ \n]+ )\"Quillet\"( |\n)"
                     "\\1\"Quillet ${VERSION}\"\\3" stamped "${page}")
if(stamped STREQUAL page)
  message(FATAL_ERROR "${INPUT}: no line .TH QUILLET[-HTML] 1 <date> \"Quillet\" "
                      "to put the version ${VERSION} in")
endif()
file(WRITE ${OUTPUT} "${stamped}")
