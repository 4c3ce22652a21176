#!/bin/sh
# Writes the hand-made seeds of the fuzz corpus: small help files, each built
# around constructs that are easy to get wrong. Former crashes are kept in the
# same folder under names starting with "crash-" and are not written here.
# Usage: sh make_seeds.sh [folder]   (default: corpus/ beside this script)
set -eu
dir=${1:-$(dirname "$0")/corpus}
mkdir -p "$dir"

E=$(printf '\033')   # escape byte
O=$(printf '\340')   # link-open byte
S=$(printf '\350')   # link-split byte
Q=$(printf '\377')   # 0xFF in the file: becomes a space

topic() { printf '::::"%s" 0 0\r\n:eh\r\n' "$1"; }
line() { printf '%s\r\n' "$1"; }
link() { printf '%s%s%s%s%s' "$O" "$1" "$S" "$2" "$O"; }

# Nothing at all: the contents topic is missing.
: > "$dir/empty"

# A contents topic without links: escape codes and a double quote.
{
  topic "Table of Contents"
  line "${E}bBold${E}p, ${E}x plain, \"quoted\" and ${Q} gone"
} > "$dir/no-links"

# Links to present and missing topics, a link inside a page, the same topic
# twice, text before a link on its line.
{
  topic "Table of Contents"
  line "$(link "One" "First")"
  line "  - $(link "Two" "Second")"
  line "$(link "Gone" "Missing topic")"
  line "$(link "Again" "First")"
  topic "First"
  line "See $(link "the second" "Second") for more."
  topic "Second"
  line "Last topic, no line end at the data end"
} > "$dir/links"

# Escape bytes among the colons of a marker, inside a header name, between
# CR and LF, before a marker and at the end of a body.
{
  printf ':%s:::"Table of %sContents"\r\n:e%sh\r%s\n' "$E" "$E" "$E" "$E"
  line "$(link "x" "Esc${E}aped")${E}"
  printf '::::"Escaped" :eh\r\n'
  printf 'body%s%s::::"Tail":eh\r\n%s' "$E" "$E" "$E"
} > "$dir/escapes"

# Links cut off: no split byte, no closing byte, a link-open byte as the last
# byte of the contents body, and a page link whose split lies in the next
# topic.
{
  topic "Table of Contents"
  line "$(link "a" "A")"
  printf '%s' "$O"
  topic "A"
  printf 'text %sno split\r\n' "$O"
  topic "B"
  printf '%stext%starget without close' "$O" "$S"
} > "$dir/cut-links"

# A header without its own ":eh" takes the next one; two topics of one name.
{
  printf '::::"Table of Contents"\r\nno header end here\r\n'
  topic "Dup"
  line "$(link "d" "Dup")"
  topic "Dup"
  line "second of the name"
} > "$dir/header-end"

# A book as its help tool writes it: a preamble, button blocks of links and
# bold labels, a topic without a block, LF line ends and mixed ones, every
# escape code, and a link to a topic of another help file.
{
  printf 'DEFTOPIC::::"Table of Contents"\r\nDESCRIPTION::::"Book"\r\n'
  printf '::::"Table of Contents" 0 0\r\n:h\r\n%s %sb<<<<%sp %s\r\n:eh\r\n' \
    "$(link "Contents" "Table of Contents")" "$E" "$E" "$(link ">>>>" "One")"
  line "${E}bBold${E}p ${E}uunder${E}p ${E}wnone ${E}\"${E}<${E}${E}${E}${O}"
  line "$(link "One" "One")"
  line "$(link "Two" "Two")"
  printf '::::"One" 0 0\n:h\n%s\n:eh\nSee %s\n' \
    "$(link "Up" "Table of Contents")" "$(link "there" "Far${S}other.ihp")"
  printf '::::"Two" 0 0\r\nno block\nmixed\r\n'
} > "$dir/written-forms"

# Index order and grouping: tilde, underscore, bracket, quotes, case, names
# of and beyond the fill threshold, and pages past 9.
{
  topic "Table of Contents"
  for name in Zeta alpha _Start start "~~tilde" "[bracket" Print print \
      '"quoted"' \
      "A name long enough to reach the fill threshold of the index, exactly" \
      "A name longer than any fill threshold, so its page number follows it directly" \
      Beta; do
    line "$(link "$name" "$name")"
  done
  topic "Zeta"
  line "z"
  topic '"quoted"'
  line "found by its quotes"
} > "$dir/index-order"

# Names holding CR, LF, 0x1A and a NUL, which ends a name.
{
  topic "Table of Contents"
  printf '%s' "$(link "n" "Line")"
  printf '%sc%sLine\r\nbreak%s\r\n' "$O" "$S" "$O"
  printf '%sz%sNul\000after%s\r\n' "$O" "$S" "$O"
  printf '%sy%sSub\032stitute%s\r\n' "$O" "$S" "$O"
  topic "Nul"
  line "reached by the name before its NUL"
} > "$dir/odd-names"

# Pages past 99, where the fill thresholds drop to their last step, with
# links as short as they come: an empty text and an empty target.
{
  topic "Table of Contents"
  i=0
  while [ $i -lt 120 ]; do printf '%s%s%s' "$O" "$S" "$O"; i=$((i + 1)); done
} > "$dir/many-pages"

# A text listing past 1 MiB, the size of a listing's block: 520 pages of one
# topic of 2,500 bytes, linked by the shortest links that name it.
{
  topic "Table of Contents"
  i=0
  while [ $i -lt 520 ]; do printf '%s%s%s%s' "$O" "$S" "L" "$O"; i=$((i + 1)); done
  topic "L"
  i=0
  while [ $i -lt 50 ]; do
    line "A line of fifty bytes of text, ended by CR LF ...."
    i=$((i + 1))
  done
} > "$dir/long-text"

# About 60 KiB, near the fuzzer's largest inputs, shaped as the lookups'
# hard cases in small: 3,000 links to 60 names holding double quotes with one
# first part, a header name with a run of escape bytes, 200 headers of the
# empty name behind a name of 300 double quotes, and bodies of escape codes.
{
  topic "Table of Contents"
  i=0
  while [ $i -lt 3000 ]; do
    printf '%s%s%sT"%d" part%s' "$O" "$i" "$S" $((i % 60)) "$O"
    i=$((i + 1))
  done
  printf '%sq%s' "$O" "$S"
  i=0
  while [ $i -lt 300 ]; do printf '"'; i=$((i + 1)); done
  printf '%s' "$O"
  printf '%sx%sX%s\r\n' "$O" "$S" "$O"
  i=0
  while [ $i -lt 60 ]; do
    topic "T\"$i\" part"
    line "${E}bpage${E}p $i ${E}w${E}${E}x"
    i=$((i + 1))
  done
  printf '::::"X'
  i=0
  while [ $i -lt 2000 ]; do printf '%s' "$E"; i=$((i + 1)); done
  printf '"\r\n:eh\r\nX body\r\n'
  i=0
  while [ $i -lt 200 ]; do topic ""; i=$((i + 1)); done
} > "$dir/large"

# Bodies that write little for what they walk, each shown again and again,
# at the fuzzer's largest size: the renderers keep them rather than walk
# them once per page or per topic. Units are repeated by doubling.
repeat() {
  n=$1
  unit=$(mktemp)
  all=$(mktemp)
  cat > "$unit"
  while [ "$n" -gt 0 ]; do
    if [ $((n % 2)) -eq 1 ]; then cat "$unit" >> "$all"; fi
    cat "$unit" "$unit" > "$unit.twice"
    mv "$unit.twice" "$unit"
    n=$((n / 2))
  done
  cat "$all"
  rm -f "$unit" "$all"
}

# 4,096 pages of one topic of seven lone escape bytes and a letter, over
# and over: an eighth of what it walks is written.
{
  topic "Table of Contents"
  link "" "x" | repeat 4096
  topic "x"
  printf '%s%s%s%s%s%s%sa' "$E" "$E" "$E" "$E" "$E" "$E" "$E" | repeat 6000
} > "$dir/eighth-escapes"

# The same with two empty links before each letter.
{
  topic "Table of Contents"
  link "" "x" | repeat 4096
  topic "x"
  { link "" ""; link "" "x"; printf 'a'; } | repeat 6000
} > "$dir/eighth-links"

# 7,000 headers of the empty name, six bytes each, over one body of escape
# codes without effect and a link: every topic of the page shows that body,
# which walks far more than it writes. (Lone escape bytes would not do: the
# page shows an escape byte before another as that byte.)
{
  printf '::::""' | repeat 7000
  printf ':eh\r\n'
  printf '%sw' "$E" | repeat 10000
  link "t" "x"
} > "$dir/shared-body"

# 1,800 bodies that are each a link-open byte and a NUL, whose split byte
# lies past them all and whose target stands behind 16,000 escape bytes.
{
  topic "Table of Contents"
  i=0
  while [ $i -lt 1800 ]; do
    topic "$i"
    printf '%s\000\r\n' "$O"
    i=$((i + 1))
  done
  printf '%s' "$S"
  printf '%s' "$E" | repeat 16000
  printf 't%s' "$O"
} > "$dir/far-target"
