#!/bin/sh
# The performance benchmark: builds a Release quillet with the bench tools,
# writes synthetic help files (20 MiB with 5,000 pages, 100 MiB with 20,000
# pages, each also at twice the size and twice the pages, and 1 GiB with
# 200,000 pages) and prints, for each, the whole run's time against two
# floors, measured side by side:
#   cat   cat of the same input to a file in the same directory, which
#         copies inside the kernel (copy_file_range);
#   mem   a plain program that reads the whole input into one block and
#         writes it back in 1 MiB blocks: one read and one write of the
#         file, the kernel's copies that any converter holding its input
#         must make.
# Each round runs quillet, cat and mem in turn, and a ratio is taken within
# the round, so that a machine whose speed drifts skews no ratio; the table
# shows the median of the rounds' ratios and times, and the largest peak
# memory of quillet's runs.
#
# Targets: run <= 2 x cat; peak memory <= input + 32 MiB; doubling the
# input and the pages about doubles the time.
#
# Usage: bench/run_benchmark.sh [SCRATCH_DIR]
#   ROUNDS (default 11) rounds per file, 5 for the 1 GiB file. SCRATCH_DIR
#   gets the help files and listings (about 3 GiB at the most); by default a
#   fresh directory under TMPDIR, removed at the end.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
rounds=${ROUNDS:-11}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null
quillet=$build/quillet
make_help_file=$build/bench/make_help_file
measure=$build/bench/measure
copy_through_memory=$build/bench/copy_through_memory

if [ $# -ge 1 ]; then
  scratch=$1
  mkdir -p "$scratch"
else
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillet-bench-XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
fi
# Listing names are formed from the argument, so the runs use bare names
# inside the scratch directory.
cd "$scratch"

mib=1048576

# timed OUT COMMAND...: one run after removing what earlier runs wrote, its
# own output to OUT; prints "SECONDS PEAK_KIB".
timed() {
  out=$1
  shift
  rm -f "$stem.toc" "$stem.txt" "$stem.idx" "$stem.copy"
  sync # so that writing back an earlier run's files slows no other run
  "$measure" "$out" "$@"
}

# median: the median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END {
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-10s %9s %7s %7s %7s %7s %8s %8s %9s %9s\n' file "input MiB" pages \
  "run s" "cat s" "mem s" "run/cat" "run/mem" "peak MiB" "limit MiB"
results=""
for row in h20:20:5000 h40:40:10000 h100:100:20000 h200:200:40000 \
  h1000:1024:200000; do
  stem=${row%%:*}
  rest=${row#*:}
  size_mib=${rest%%:*}
  pages=${rest#*:}
  n=$rounds
  [ "$stem" != h1000 ] || n=${ROUNDS:-5}
  "$make_help_file" "$stem.ihp" $((size_mib * mib)) "$pages" >/dev/null
  bytes=$(wc -c <"$stem.ihp")

  : >rounds.txt
  i=0
  while [ "$i" -lt "$n" ]; do
    run=$(timed /dev/null "$quillet" "$stem.ihp")
    cat=$(timed "$stem.copy" cat "$stem.ihp")
    mem=$(timed /dev/null "$copy_through_memory" "$stem.ihp" "$stem.copy")
    echo "$run $cat $mem" >>rounds.txt
    i=$((i + 1))
  done
  # Columns of rounds.txt: run s, run KiB, cat s, cat KiB, mem s, mem KiB.
  run_s=$(awk '{ print $1 }' rounds.txt | median)
  cat_s=$(awk '{ print $3 }' rounds.txt | median)
  mem_s=$(awk '{ print $5 }' rounds.txt | median)
  by_cat=$(awk '{ print $1 / $3 }' rounds.txt | median)
  by_mem=$(awk '{ print $1 / $5 }' rounds.txt | median)
  peak_kib=$(awk '$2 > p { p = $2 } END { print p }' rounds.txt)

  results="$results $stem:$run_s"
  echo "$stem $bytes $pages $run_s $cat_s $mem_s $by_cat $by_mem $peak_kib" |
    awk -v mib="$mib" '{
      input = $2 / mib; peak = $9 / 1024
      printf "%-10s %9.1f %7d %7.3f %7.3f %7.3f %8.2f %8.2f %9.1f %9.1f\n",
        $1 ".ihp", input, $3, $4, $5, $6, $7, $8, peak, input + 32
    }'
  rm -f "$stem.ihp" "$stem.toc" "$stem.txt" "$stem.idx" "$stem.copy" \
    rounds.txt
done

echo
echo "Doubling (median run time at twice the input and pages over once):"
echo "$results" | awk '{
  for (i = 1; i <= NF; i++) { split($i, kv, ":"); t[kv[1]] = kv[2] }
  printf "  h40 / h20:   %.2f\n", t["h40"] / t["h20"]
  printf "  h200 / h100: %.2f\n", t["h200"] / t["h100"]
  printf "  h1000 / h100 (about 10 times): %.2f\n", t["h1000"] / t["h100"]
}'
