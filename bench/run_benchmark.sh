#!/bin/sh
# The performance benchmark: builds a Release quillet with the bench tools,
# writes four synthetic help files (20 MiB with 5,000 pages and 100 MiB with
# 20,000 pages, and each at twice the size and twice the pages), and prints
# for each the whole run's time against the I/O floor (cat of the same input
# to a file in the same directory), the peak memory against the input size,
# and for each pair the time ratio of the doubled file to the single one.
# A second floor, "mem s", is a plain program that reads the whole input into
# one block and writes it out in 64 KiB blocks, as quillet must at least do;
# cat copies inside the kernel (copy_file_range) and needs neither.
#
# Targets: run <= 3 x floor; peak memory <= input + 32 MiB; doubling <= ~2.
# Times are the best of RUNS runs (default 5); peak memory the largest seen.
#
# Usage: bench/run_benchmark.sh [SCRATCH_DIR]
#   SCRATCH_DIR gets the help files and listings (about 1 GiB); by default a
#   fresh directory under /tmp, removed at the end.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
runs=${RUNS:-5}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
quillet=$build/quillet
make_help_file=$build/bench/make_help_file
measure=$build/bench/measure
copy_through_memory=$build/bench/copy_through_memory

if [ $# -ge 1 ]; then
  scratch=$1
  mkdir -p "$scratch"
else
  scratch=$(mktemp -d /tmp/quillet_bench_XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
fi
# Listing names are formed from the argument, so the runs use bare names
# inside the scratch directory.
cd "$scratch"

mib=1048576

# best_of COMMAND...: runs `measure` RUNS times after removing what the
# previous run wrote; prints the least time and the largest peak memory (KiB).
best_of() {
  best=""
  peak=0
  i=0
  while [ "$i" -lt "$runs" ]; do
    rm -f "$stem.toc" "$stem.txt" "$stem.idx" "$stem.copy"
    sync # so that writing back an earlier run's files does not slow this one
    m=$("$measure" "$out" "$@")
    seconds=${m% *}
    rss=${m#* }
    best=$(awk -v a="$seconds" -v b="$best" \
      'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }')
    [ "$rss" -gt "$peak" ] && peak=$rss
    i=$((i + 1))
  done
  echo "$best $peak"
}

printf '%-9s %9s %6s %7s %7s %6s %7s %6s %9s %9s\n' file "input MiB" pages \
  "run s" "cat s" ratio "mem s" ratio "peak MiB" "limit MiB"
results=""
for row in h20:20:5000 h40:40:10000 h100:100:20000 h200:200:40000; do
  stem=${row%%:*}
  rest=${row#*:}
  size_mib=${rest%%:*}
  pages=${rest#*:}
  "$make_help_file" "$stem.ihp" $((size_mib * mib)) "$pages" >/dev/null
  bytes=$(wc -c <"$stem.ihp")

  out=/dev/null
  set -- $(best_of "$quillet" "$stem.ihp")
  run_s=$1
  run_kib=$2
  out=$stem.copy
  set -- $(best_of cat "$stem.ihp")
  cat_s=$1
  out=/dev/null
  set -- $(best_of "$copy_through_memory" "$stem.ihp" "$stem.copy")
  mem_s=$1

  results="$results $stem:$run_s"
  echo "$stem $bytes $pages $run_s $cat_s $mem_s $run_kib" |
    awk -v mib="$mib" '{
      input = $2 / mib; peak = $7 / 1024; limit = input + 32
      printf "%-9s %9.1f %6d %7.3f %7.3f %6.2f %7.3f %6.2f %9.1f %9.1f\n",
        $1 ".ihp", input, $3, $4, $5, $4 / $5, $6, $4 / $6, peak, limit
    }'
  rm -f "$stem.ihp" "$stem.toc" "$stem.txt" "$stem.idx" "$stem.copy"
done

echo
echo "Doubling (run time at twice the input and pages over run time at once):"
echo "$results" | awk '{
  for (i = 1; i <= NF; i++) { split($i, kv, ":"); t[kv[1]] = kv[2] }
  printf "  h40 / h20:   %.2f\n", t["h40"] / t["h20"]
  printf "  h200 / h100: %.2f\n", t["h200"] / t["h100"]
}'
