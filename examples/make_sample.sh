#!/bin/sh
# Writes sample.ihp, the bundled sample help file: CR LF line ends, headers
# closed by ":eh", a "Table of Contents" topic linking to every other topic,
# escape codes (ESC b, ESC p, ESC w), links inside bodies and double quotes.
# Usage: sh make_sample.sh [output]   (default: sample.ihp beside this script)
set -eu
out=${1:-$(dirname "$0")/sample.ihp}

E=$(printf '\033')   # escape byte
O=$(printf '\340')   # link-open byte
S=$(printf '\350')   # link-split byte
# Code page 437's box drawing: corners, edge and side of a frame.
TL=$(printf '\332') TR=$(printf '\277') BL=$(printf '\300') BR=$(printf '\331')
H=$(printf '\304') V=$(printf '\263')

# topic NAME: the header of topic NAME
topic() { printf '::::"%s" 0 0\r\n:eh\r\n' "$1"; }
# line TEXT: one body line, CR LF ended
line() { printf '%s\r\n' "$1"; }
# link TEXT TARGET: a link that shows TEXT and leads to TARGET
link() { printf '%s%s%s%s%s' "$O" "$1" "$S" "$2" "$O"; }
# edge LEFT RIGHT: a frame's top or bottom, 28 edge bytes between corners
edge() { printf '%s' "$1"; i=0; while [ $i -lt 28 ]; do printf '%s' "$H"; i=$((i + 1)); done; printf '%s' "$2"; }

{
  topic "Table of Contents"
  line "${E}bQuillet sample help${E}p"
  line ""
  line "$(link "Introduction" "Introduction")"
  line "$(link "Running it" "Running the converter")"
  line "  $(link "Listings" "The three listings")"
  line "  $(link "Index" "index basics")"
  line ""

  topic "Introduction"
  line "This file is a ${E}bsmall${E}p help file made for Quillet."
  line "Every topic begins with a header; the \"Table of Contents\""
  line "topic links to the others. See $(link "running it" "Running the converter")."
  line ""

  topic "Running the converter"
  line "Give the converter one help file:"
  line ""
  line "    ${E}wquillet sample.ihp${E}p"
  line ""
  line "It writes sample.toc, sample.txt and sample.idx beside it."

  topic "The three listings"
  line "${E}bContents${E}p: the contents topic, each link shown with its page."
  line "${E}bText${E}p: one page per contents link, in contents order."
  line "${E}bIndex${E}p: the pages sorted by name, grouped by initial."
  line "Back to $(link "the introduction" "Introduction")."

  topic "index basics"
  line "Names sort without regard to the case of A to Z, so"
  line "\"index basics\" stands between \"Introduction\" and \"Running"
  line "the converter\"."

  # No contents link reaches this topic, so no listing shows it; the
  # reading edition (quillet-html) shows it after the others, its frame
  # drawn from code page 437. Each row is 28 characters inside the sides.
  topic "A box in code page 437"
  line "$(edge "$TL" "$TR")"
  line "$V quillet-html sample.ihp    $V"
  line "$V writes sample.html, and    $V"
  line "$V every link in it works:    $V"
  line "$V back to $(link "the introduction" "Introduction").  $V"
  line "$(edge "$BL" "$BR")"
} > "$out"
