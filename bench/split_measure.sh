#!/usr/bin/env bash
# The split reading edition measured on a generated book (bench/make_help_file):
#   - the run of quillet-html --split against quillet on the same file, as
#     medians of alternating pairs (the pair's order swapped each round, each
#     command after a sync, each replacing its output of the round before),
#     the ratio taken within each pair; target: within 1.5 times;
#   - the split run against its floor (bench/floor.cc --split): a folder of
#     files of the edition's names and sizes, of bytes of the input,
#     replaced whole in the split run's calls, with no conversion; timed in
#     the same rounds, replacing a folder of its own, the ratio taken within
#     each round;
#   - the split run's peak memory (max RSS, bench/measure) against the input
#     + 32 MiB;
#   - the largest page of the folder against the start page, which holds the
#     contents topic, a link to every topic: no page needs to be larger;
#   - headless Chromium's load of the start page, of the page of the
#     contents' first topic and of the largest page from the disk: the
#     navigation timing's loadEventEnd, the median of LOADS fresh loads
#     (bench/page_load.py); target for a topic page: under 1 s.
# Prints a small table. Builds Release in build-bench/ as run_benchmark.sh
# does.
#
# Usage: bench/split_measure.sh [BYTES [PAGES]]
#   BYTES (default 1 GiB) the book's size; PAGES (default 200,000 topics a
#   GiB, as the benchmark's 1 GiB file has) its topics.
#   PAIRS (default 11; 5 from 512 MiB up) the rounds; LOADS (default 5) the
#   loads of each page. The book, its listings and its edition go to a fresh
#   folder under TMPDIR (about four times BYTES at the most), removed at the
#   end.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
mib=1048576
bytes=${1:-$((1024 * mib))}
pages=${2:-$((bytes * 200000 / (1024 * mib)))}
pairs=${PAIRS:-11}
[ -n "${PAIRS:-}" ] || [ "$bytes" -lt $((512 * mib)) ] || pairs=5
loads=${LOADS:-5}
python=/usr/bin/python3 # Debian's, which sees python3-selenium

# shellcheck source=SCRIPTDIR/stats.sh
. "$repo/bench/stats.sh"

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_BENCH=ON \
  -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" --parallel "$(nproc)" \
  --target quillet quillet-html make_help_file measure floor > /dev/null
quillet=$build/quillet
quillet_html=$build/quillet-html
measure=$build/bench/measure

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillet-split-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Listing names are formed from the argument: bare names in the scratch
# folder.
cd "$scratch"
"$build/bench/make_help_file" book.ihp "$bytes" "$pages" > /dev/null
input=$(wc -c < book.ihp)

# timed COMMAND...: one run after a sync; prints "SECONDS PEAK_KIB".
timed() {
  sync
  "$measure" /dev/null "$@"
}

# One pair uncounted: the input in the file cache, and the outputs there
# for the first pair to replace.
timed "$quillet" book.ihp > /dev/null
timed "$quillet_html" --split book.split book.ihp > /dev/null
find book.split -maxdepth 1 -type f -printf '%s %f\n' > manifest.txt
timed "$build/bench/floor" --split book.ihp book.floor manifest.txt > /dev/null
: > pairs.txt
for ((i = 0; i < pairs; i++)); do
  floor=$(timed "$build/bench/floor" --split book.ihp book.floor manifest.txt)
  if ((i % 2 == 0)); then
    run=$(timed "$quillet" book.ihp)
    split=$(timed "$quillet_html" --split book.split book.ihp)
  else
    split=$(timed "$quillet_html" --split book.split book.ihp)
    run=$(timed "$quillet" book.ihp)
  fi
  echo "$run $split $floor" >> pairs.txt
done
floor_s=$(awk '{ print $5 }' pairs.txt | median)
floor_ratio=$(awk '{ print $3 / $5 }' pairs.txt | median)
run_s=$(awk '{ print $1 }' pairs.txt | median)
split_s=$(awk '{ print $3 }' pairs.txt | median)
ratio=$(awk '{ print $3 / $1 }' pairs.txt | median)
ratio_low=$(awk 'NR == 1 || $3 / $1 < r { r = $3 / $1 } END { print r }' pairs.txt)
ratio_high=$(awk '$3 / $1 > r { r = $3 / $1 } END { print r }' pairs.txt)
run_kib=$(awk '$2 > p { p = $2 } END { print p }' pairs.txt)
split_kib=$(awk '$4 > p { p = $4 } END { print p }' pairs.txt)

page_count=$(find book.split -name '*.html' | wc -l)
read -r largest_bytes largest < <(find book.split -name '*.html' -printf '%s %f\n' |
  sort -n | tail -n 1)
start_bytes=$(wc -c < book.split/index.html)
# The contents' first topic: the first link to another page after the
# contents' text begins. (Each command reads all its input: under pipefail
# one that stopped early would end the script with SIGPIPE.)
topic=$(awk '/<pre/ { on = 1 } on' book.split/index.html |
  grep -o 'href="[^"#]*\.html' |
  awk '{ sub(/^href="/, "") } $0 != "index.html" && !done { print; done = 1 }')
[ -n "$topic" ] || {
  echo "split_measure: no link to a topic's page in the start page" >&2
  exit 1
}
loaded=$("$python" "$repo/bench/page_load.py" --loads "$loads" \
  book.split/index.html "book.split/$topic" "book.split/$largest")
load_of() { sed -n "$1p" <<< "$loaded" | awk '{ print $2 }'; }

echo
echo "Split edition of a generated book of $(awk -v b="$input" -v m="$mib" \
  'BEGIN { printf "%.0f MiB", b / m }') ($input bytes, $pages topics)," \
  "$pairs alternating pairs, $(nproc) processors"
echo
awk -v mib="$mib" -v input="$input" -v run_s="$run_s" -v split_s="$split_s" \
  -v ratio="$ratio" -v low="$ratio_low" -v high="$ratio_high" \
  -v floor_s="$floor_s" -v floor_ratio="$floor_ratio" \
  -v run_kib="$run_kib" -v split_kib="$split_kib" -v pages="$page_count" \
  -v largest="$largest" -v largest_bytes="$largest_bytes" \
  -v start_bytes="$start_bytes" -v topic="$topic" -v load_start="$(load_of 1)" \
  -v load_topic="$(load_of 2)" -v load_largest="$(load_of 3)" -v loads="$loads" '
  BEGIN {
    print "| figure | measured | target |"
    print "|---|---|---|"
    printf "| quillet, median | %.3f s (peak %.1f MiB) | |\n", run_s, run_kib / 1024
    printf "| quillet-html --split, median | %.3f s | |\n", split_s
    printf "| split / quillet, median of pairs | %.2f (%.2f to %.2f) | 1.5 |\n",
      ratio, low, high
    printf "| the floor, median | %.3f s | |\n", floor_s
    printf "| split / floor, median of rounds | %.2f | |\n", floor_ratio
    printf "| split peak memory | %.1f MiB | %.1f MiB (input + 32 MiB) |\n",
      split_kib / 1024, input / mib + 32
    printf "| pages written | %d | |\n", pages
    printf "| largest page (%s) | %d bytes | %d bytes (start page, the contents) |\n",
      largest, largest_bytes, start_bytes
    printf "| load of the start page, median of %d | %.1f ms | |\n", loads, load_start
    printf "| load of a topic page (%s) | %.1f ms | 1000 ms |\n", topic, load_topic
    printf "| load of the largest page | %.1f ms | |\n", load_largest
  }'
