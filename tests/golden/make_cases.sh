#!/bin/sh
# Writes the golden cases beside this script: for each case folder, the help
# file input.ihp and the bytes the converter must make of it, run as
# "quillet input.ihp" inside that folder: contents.toc, text.txt, index.idx
# and console.txt. The expected bytes are spelled out here from the listing
# rules, never taken from a run of the converter.
# Usage: sh make_cases.sh
set -eu
cd "$(dirname "$0")"

E=$(printf '\033')    # escape byte
O=$(printf '\340')    # link-open byte
S=$(printf '\350')    # link-split byte
FF=$(printf '\377')   # a 0xFF of the file, which is read as a space

# sp N: N spaces
sp() { n=$1; while [ "$n" -gt 0 ]; do printf ' '; n=$((n - 1)); done; }
# rule: 79 hyphens, no line end
rule() { sp 79 | tr ' ' '-'; }

# topic NAME: the header of topic NAME
topic() { printf '::::"%s" 0 0\r\n:eh\r\n' "$1"; }
# link TEXT TARGET
link() { printf '%s%s%s%s%s' "$O" "$1" "$S" "$2" "$O"; }

# Contents and index listings begin with a header line and a rule, LF only.
contents_head() { printf 'Table of Contents'; sp 58; printf 'Page\n'; rule; printf '\n\n'; }
index_head() { printf 'Index'; sp 70; printf 'Page\n'; rule; printf '\n\n'; }
# line NAME SPACES DIGITS: a contents line or index entry, CR LF ended
line() { printf '%s' "$1"; sp "$2"; printf '%s\r\n' "$3"; }
# page_head NAME SPACES DIGITS: header line, rule, empty line
page_head() { printf '%s' "$1"; sp "$2"; printf 'Page %s\r\n' "$3"; rule; printf '\r\n\r\n'; }
trailer() { printf '\r\n\r\n\r\n'; }

banner() {
  printf '\nQuillet v0.1\n\n'
  printf 'Converts WATCOM .IHP files into the following ASCII files:\n\n'
  printf "             FILE.TOC: Table of Contents (With 'page' numbers)\n"
  printf '             FILE.TXT: The actual text\n'
  printf "             FILE.IDX: Index (With 'page' numbers)\n\n"
  printf 'Please note: Topics in Table of Contents are sometimes too long\n'
  printf '             to fit on one line. You may want to edit this file\n'
  printf '             in a text editor before printing it out.\n\n'
  printf '             This program is SLOW. It was written for functionality -\n'
  printf '             not for speed.\n\n'
}
# console_head: banner and size line of the case in the current folder
console_head() {
  banner
  printf 'Size of input file input.ihp is %d bytes!\n' $(($(wc -c < input.ihp)))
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
  contents_head
  printf 'Contents\r\n\r\n'
  line 'Getting started' 63 1
  line '  - options' 67 2
  line '  - Getting started' 59 3
  line '~Notes' 72 4
} > contents.toc
{
  page_head 'Getting started' 58 1
  printf 'Run it on one file.\r\nSee the options.\r\n'; trailer
  page_head options 66 2
  printf 'none.\r\n'; trailer
  page_head 'Getting started' 58 3
  printf 'Run it on one file.\r\nSee the options.\r\n'; trailer
  page_head '~Notes' 67 4
  printf 'Last topic.\r\n'; trailer
} > text.txt
{
  index_head
  printf '\r\n'; line 'Getting started' 63 1; line 'Getting started' 63 3
  printf '\r\n'; line '~Notes' 72 4
  printf '\r\n'; line options 71 2
} > index.idx
{
  console_head
  printf '\n1: Getting started\n2: options\n3: Getting started\n4: ~Notes\n\n'
  printf 'Sorting index: 2   \rSorting index: 1   \rSorting index: 0   \r'
} > console.txt
cd ..

# --- No "Table of Contents" topic: header lines only, no page.
mkdir -p no_contents && cd no_contents
{
  topic "Intro"
  printf 'Some text %s\r\n' "$(link x Intro)"
} > input.ihp
contents_head > contents.toc
: > text.txt
index_head > index.idx
{ console_head; printf '\n\n'; } > console.txt
cd ..

# --- A link to a topic that is not in the file: a page without body.
mkdir -p missing_topic && cd missing_topic
{
  topic "Table of Contents"
  printf 'Only one:\r\n%s\r\n' "$(link x Ghost)"
} > input.ihp
{ contents_head; printf 'Only one:\r\n'; line Ghost 73 1; } > contents.toc
{ page_head Ghost 68 1; trailer; } > text.txt
{ index_head; printf '\r\n'; line Ghost 73 1; } > index.idx
{ console_head; printf '\n1: Ghost\n\n'; } > console.txt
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
  contents_head
  printf 'Quotes: "q" \r\n'
  line 'Say "hi"' 70 1
  line Tail 74 2
} > contents.toc
{
  page_head 'Say "hi"' 65 1; printf 'He said "hi". \r\n'; trailer
  page_head Tail 69 2; printf 'Ends in a linkb'; trailer
} > text.txt
{
  index_head
  printf '\r\n'; line 'Say "hi"' 70 1
  printf '\r\n'; line Tail 74 2
} > index.idx
{
  console_head
  printf '\n1: Say \377hi\377\n2: Tail\n\nSorting index: 0   \r'
} > console.txt
cd ..
