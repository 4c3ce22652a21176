#!/usr/bin/env bash
# Writes the golden cases beside this script: for each case folder, the help
# file input.ihp and the bytes the converter must make of it, run as
# "quillet input.ihp" inside that folder: contents.toc, text.txt, index.idx
# and console.txt. The expected bytes are spelled out here from the listing
# rules, never taken from a run of the converter; the fixed lines (banner,
# heads of the listings, console lines, the frame of a text page) come from
# tests/test_bytes.h, through the program that prints them.
# Usage: bash make_cases.sh PRINT_TEST_BYTES
#   e.g. cmake --build build --target print_test_bytes &&
#        bash tests/golden/make_cases.sh build/tests/print_test_bytes
set -euo pipefail
test_bytes=$(realpath "$1")
cd "$(dirname "$0")"

E=$(printf '\033')    # escape byte
O=$(printf '\340')    # link-open byte
S=$(printf '\350')    # link-split byte
FF=$(printf '\377')   # a 0xFF of the file, which is read as a space

# bytes WHAT [ARGUMENT...]: the bytes of the test header that WHAT names.
bytes() { "$test_bytes" "$@"; }
# sp N: N spaces
sp() { printf '%*s' "$1" ''; }

# topic NAME: the header of topic NAME
topic() { printf '::::"%s" 0 0\r\n:eh\r\n' "$1"; }
# link TEXT TARGET
link() { printf '%s%s%s%s%s' "$O" "$1" "$S" "$2" "$O"; }

# line NAME SPACES DIGITS: a contents line or index entry, CR LF ended
line() { printf '%s' "$1"; sp "$2"; printf '%s\r\n' "$3"; }
# page NAME SPACES DIGITS BODY: a page of the text listing
page() { echo "$2 $3" | bytes text_page "$1" "$4"; }

# console_head: banner and size line of the case in the current folder
console_head() {
  bytes banner
  bytes size_line input.ihp "$(($(wc -c < input.ihp)))"
}
# progress NAME...: the progress line of each page, then the end of the pass
progress() {
  local page=0 name
  for name in "$@"; do
    page=$((page + 1))
    bytes progress_start "$page"
    printf '%s' "$name"
  done
  printf '\n\n'
}
# sorting PASS: the lines of the index sort, from PASS down to 0
sorting() {
  local pass
  for pass in $(seq "$1" -1 0); do bytes sorting_line "$pass"; done
}

# --- A few pages: indentation before links, a topic linked twice, a link
# inside a page, escape codes, a leading tilde in the index.
mkdir -p few_pages && cd few_pages
{
  topic "Table of Contents"
  printf '%sbContents%sp\r\n\r\n' "$E" "$E"
  printf '%s\r\n' "$(link Start 'Getting started')"
  printf '  - %s\r\n' "$(link Opts options)"
  printf '  - %s\r\n' "$(link Again 'Getting started')"
  printf '%s\r\n' "$(link Notes '~Notes')"
  topic "Getting started"
  printf 'Run it on one file.\r\nSee %s.\r\n' "$(link 'the options' options)"
  topic "options"
  printf '%swnone%sp.\r\n' "$E" "$E"
  topic "~Notes"
  printf 'Last topic.\r\n'
} > input.ihp
{
  bytes contents_head
  printf 'Contents\r\n\r\n'
  line 'Getting started' 63 1
  line '  - options' 67 2
  line '  - Getting started' 59 3
  line '~Notes' 72 4
} > contents.toc
{
  page 'Getting started' 58 1 $'Run it on one file.\r\nSee the options.\r\n'
  page options 66 2 $'none.\r\n'
  page 'Getting started' 58 3 $'Run it on one file.\r\nSee the options.\r\n'
  page '~Notes' 67 4 $'Last topic.\r\n'
} > text.txt
{
  bytes index_head
  printf '\r\n'; line 'Getting started' 63 1; line 'Getting started' 63 3
  printf '\r\n'; line '~Notes' 72 4
  printf '\r\n'; line options 71 2
} > index.idx
{
  console_head
  progress 'Getting started' options 'Getting started' '~Notes'
  sorting 2
} > console.txt
cd ..

# --- No "Table of Contents" topic: header lines only, no page.
mkdir -p no_contents && cd no_contents
{
  topic "Intro"
  printf 'Some text %s\r\n' "$(link x Intro)"
} > input.ihp
bytes contents_head > contents.toc
: > text.txt
bytes index_head > index.idx
{ console_head; progress; } > console.txt
cd ..

# --- A link to a topic that is not in the file: a page without body.
mkdir -p missing_topic && cd missing_topic
{
  topic "Table of Contents"
  printf 'Only one:\r\n%s\r\n' "$(link x Ghost)"
} > input.ihp
{ bytes contents_head; printf 'Only one:\r\n'; line Ghost 73 1; } > contents.toc
page Ghost 68 1 '' > text.txt
{ bytes index_head; printf '\r\n'; line Ghost 73 1; } > index.idx
{ console_head; progress Ghost; } > console.txt
cd ..

# --- Double quotes (held as 0xFF, shown as such on the console), 0xFF bytes
# of the file (read as spaces), and a page whose last link is cut off by
# the data end: its text runs to the end, escape bytes left out.
mkdir -p quotes_and_cut_off && cd quotes_and_cut_off
{
  topic "Table of Contents"
  printf 'Quotes: "q"%s\r\n' "$FF"
  printf '%s\r\n' "$(link x 'Say "hi"')"
  printf '%s\r\n' "$(link y Tail)"
  topic 'Say "hi"'
  printf 'He said "hi".%s\r\n' "$FF"
  topic Tail
  printf 'Ends in %sa link%sb' "$O" "$E"
} > input.ihp
{
  bytes contents_head
  printf 'Quotes: "q" \r\n'
  line 'Say "hi"' 70 1
  line Tail 74 2
} > contents.toc
{
  page 'Say "hi"' 65 1 $'He said "hi". \r\n'
  page Tail 69 2 'Ends in a linkb'
} > text.txt
{
  bytes index_head
  printf '\r\n'; line 'Say "hi"' 70 1
  printf '\r\n'; line Tail 74 2
} > index.idx
{
  console_head
  progress $'Say \377hi\377' Tail
  sorting 0
} > console.txt
cd ..
