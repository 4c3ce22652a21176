#!/usr/bin/env bash
# The performance benchmark: builds a Release quillet with the bench tools,
# writes synthetic help files of the sizes people have (1 KiB, 100 KiB,
# 1 MiB and 5 MiB) and large ones (20 MiB with 5,000 pages, 100 MiB with
# 20,000 pages, each also at twice the size and twice the pages, and 1 GiB
# with 200,000 pages), and prints, for each, the whole run's time against
# two yardsticks, measured side by side:
#   cat    cat of the same input to a file in the same directory, which
#          copies inside the kernel (copy_file_range);
#   floor  bench/floor.cc: the same durable job with no conversion. It
#          reads the input and writes three files of the listings' sizes
#          with the same 8 MiB write-back hand-over, starts all three
#          flushes and waits for each, writes and flushes a record of the
#          set with its folder, exchanges or renames each into place,
#          flushes the folder and removes the record and the old files:
#          quillet's flushes one for one, and the least that a program
#          which must look at every byte of its input and replace three
#          listings as one crash-consistent set has to do.
# Each file is measured in two setups:
#   absent   the listings, and the copies of cat and the floor, removed
#            before each run;
#   present  an earlier run's listings replaced, and the copies of cat and
#            the floor overwritten.
# Each round runs quillet, cat and the floor in turn in one setup, then in
# the other, and each ratio is taken within a round, so that a machine
# whose speed drifts skews no ratio; the table shows the medians of the
# rounds' times and ratios, and quillet's largest peak memory (max RSS).
# Every command starts after a sync, so that writing back the files of an
# earlier one slows no other.
#
# Targets: with the listings present, the sizes people have within 1.2
# times cat (5 MiB within 1.5); the large files within 2 times the floor
# with the listings absent and 1.5 times with them present; doubling the
# input and the pages about doubles the time; peak memory within the input
# + 32 MiB. Each round also runs quillet-html on the file (the page absent,
# or replaced): its page within 1.5 times quillet's run, its peak memory
# within the input + 32 MiB.
#
# The medians also go to a picture of time against size for quillet, cat
# and the floor, drawn with gnuplot (Debian package gnuplot-nox, installed
# if missing and the script runs as root; without it the table alone).
#
# Usage: bench/run_benchmark.sh [SCRATCH_DIR]
#   ROUNDS (default 11) rounds per large file, 5 for the 1 GiB file; SMALL_
#   ROUNDS (default 31) for the sizes people have. PICTURE (default
#   doc/performance.svg in the source tree) is where the picture goes.
#   SCRATCH_DIR gets the help files, listings and copies (about 4 GiB at the
#   most); by default a fresh directory under TMPDIR, removed at the end.
#   FILES names the rows to run (default all: "h1k h100k h1m h5m h20 h40
#   h100 h200 h1000"). CORE_SETS (default "all 0,1 0") runs the whole table
#   once per set: "all" as the system places each command, any other set
#   (as taskset -c takes it) with every command on those processors alone.
#   FIGURES (default bench/figures.md in the source tree) gets the tables,
#   the figures' one home. Extra CMake arguments for the build go in
#   CMAKE_ARGS.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
rounds=${ROUNDS:-11}
small_rounds=${SMALL_ROUNDS:-31}
picture=${PICTURE:-$repo/doc/performance.svg}
case $picture in /*) ;; *) picture=$PWD/$picture ;; esac

if ! command -v gnuplot > /dev/null && [ "$(id -u)" = 0 ]; then
  # shellcheck source=SCRIPTDIR/../.ci/deps.sh
  . "$repo/.ci/deps.sh"
  need_command gnuplot gnuplot-nox
  install_needed > /dev/null
fi

# shellcheck disable=SC2086 # CMAKE_ARGS is split into words on purpose
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_BENCH=ON \
  -DBUILD_TESTING=OFF ${CMAKE_ARGS:-} > /dev/null
cmake --build "$build" --parallel "$(nproc)" > /dev/null
quillet=$build/quillet
quillet_html=$build/quillet-html
make_help_file=$build/bench/make_help_file
measure=$build/bench/measure
floor_program=$build/bench/floor
figures_file=${FIGURES:-$repo/bench/figures.md}
case $figures_file in /*) ;; *) figures_file=$PWD/$figures_file ;; esac

if [ $# -ge 1 ]; then
  mkdir -p "$1"
  scratch=$(cd "$1" && pwd)
else
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillet-bench-XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
fi
# Listing names are formed from the argument, so the runs use bare names
# inside the scratch directory.
cd "$scratch"

mib=1048576

# timed SETUP OUT COMMAND...: one run after a sync, its standard output to
# OUT; in the absent setup, what earlier runs wrote is removed first.
# Prints "SECONDS PEAK_KIB".
timed() {
  local setup=$1 out=$2
  shift 2
  if [ "$setup" = absent ]; then
    rm -f "$stem.toc" "$stem.txt" "$stem.idx" "$stem.copy" \
      "$stem.f.toc" "$stem.f.txt" "$stem.f.idx" "$stem.html"
  fi
  sync
  "$measure" "$out" "${pin[@]}" "$@"
}

# round SETUP: quillet, cat and the floor in turn; prints their six figures.
round() {
  local run cat floor html
  run=$(timed "$1" /dev/null "$quillet" "$stem.ihp")
  cat=$(timed "$1" "$stem.copy" cat "$stem.ihp")
  floor=$(timed "$1" /dev/null "$floor_program" "$stem.ihp" "$stem.f.toc" "$toc_bytes" \
    "$stem.f.txt" "$txt_bytes" "$stem.f.idx" "$idx_bytes")
  html=$(timed "$1" /dev/null "$quillet_html" "$stem.ihp")
  echo "$run $cat $floor $html"
}

# shellcheck source=SCRIPTDIR/stats.sh
. "$repo/bench/stats.sh"

# figures CPUS: the table and the doublings with every command on the
# processors CPUS ("all": wherever the system puts it); the picture's
# medians from the run on all of them.
figures() {
  pin=()
  [ "$1" = all ] || pin=(taskset -c "$1")
  echo
  if [ "$1" = all ]; then
    echo "### On all $(nproc) processors"
  else
    echo "### On processors $1 alone (taskset -c $1)"
  fi
  echo
  echo "| file | input | pages | listings | run ms | cat ms | floor ms" \
    "| run / cat | run / floor | peak MiB | input + 32 MiB" \
    "| html ms | html / run | html peak MiB |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  results=""
  # stem:bytes:pages:what the table calls the size
  for row in h1k:1024:2:1_KiB h100k:102400:20:100_KiB h1m:$mib:200:1_MiB \
    h5m:$((5 * mib)):1000:5_MiB h20:$((20 * mib)):5000:20_MiB \
    h40:$((40 * mib)):10000:40_MiB h100:$((100 * mib)):20000:100_MiB \
    h200:$((200 * mib)):40000:200_MiB h1000:$((1024 * mib)):200000:1_GiB; do
    IFS=: read -r stem bytes pages label <<< "$row"
    case " ${FILES:-$stem} " in *" $stem "*) ;; *) continue ;; esac
    n=$rounds
    [ "$bytes" -ge $((20 * mib)) ] || n=$small_rounds
    [ "$stem" != h1000 ] || n=${ROUNDS:-5}
    "$make_help_file" "$stem.ihp" "$bytes" "$pages" > /dev/null
    bytes=$(wc -c < "$stem.ihp")
    # The floor writes as many bytes as the listings hold.
    "$quillet" "$stem.ihp" > /dev/null
    toc_bytes=$(wc -c < "$stem.toc")
    txt_bytes=$(wc -c < "$stem.txt")
    idx_bytes=$(wc -c < "$stem.idx")

    # One round uncounted: the input in the file cache, and the outputs there
    # for the present setup's first round.
    round absent > /dev/null
    : > absent.txt
    : > present.txt
    for ((i = 0; i < n; i++)); do
      round absent >> absent.txt
      round present >> present.txt
    done
    line="$bytes"
    for setup in absent present; do
      # Columns: run s, run KiB, cat s, cat KiB, floor s, floor KiB, and
      # quillet-html's page of the same file: html s, html KiB.
      run_s=$(awk '{ print $1 }' $setup.txt | median)
      cat_s=$(awk '{ print $3 }' $setup.txt | median)
      floor_s=$(awk '{ print $5 }' $setup.txt | median)
      by_cat=$(awk '{ print $1 / $3 }' $setup.txt | median)
      by_floor=$(awk '{ print $1 / $5 }' $setup.txt | median)
      peak_kib=$(awk '$2 > p { p = $2 } END { print p }' $setup.txt)
      html_s=$(awk '{ print $7 }' $setup.txt | median)
      html_by_run=$(awk '{ print $7 / $1 }' $setup.txt | median)
      html_kib=$(awk '$8 > p { p = $8 } END { print p }' $setup.txt)
      results="$results $stem.$setup:$run_s"
      line="$line $run_s $cat_s $floor_s"
      echo "$stem.ihp ${label/_/ } $bytes $pages $setup $run_s $cat_s" \
        "$floor_s $by_cat $by_floor $peak_kib $html_s $html_by_run $html_kib" |
        awk -v mib="$mib" '
          function commas(n) {
            return n < 1000 ? n : commas(int(n / 1000)) sprintf(",%03d", n % 1000)
          }
          {
            printf "| %s | %s %s | %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f" \
              " | %.1f | %s | %.2f | %.2f | %.1f |\n", $1, $2, $3, commas($5),
              $6, $7 * 1000, $8 * 1000, $9 * 1000, $10, $11, $12 / 1024,
              commas(int($4 / mib + 32)), $13 * 1000, $14, $15 / 1024
          }'
    done
    [ "$1" != all ] || echo "$line" >> "$scratch/medians.dat"
    rm -f "$stem.ihp" "$stem.toc" "$stem.txt" "$stem.idx" "$stem.copy" \
      "$stem.f.toc" "$stem.f.txt" "$stem.f.idx" "$stem.html" absent.txt \
      present.txt
  done

  echo
  echo "Doubling (median run time at twice the input and pages over once):"
  for setup in absent present; do
    echo "$results" | awk -v s="$setup" '
      function by(a, b) {
        if (!(a "." s in t) || !(b "." s in t)) return "not run"
        return sprintf("%.2f", t[a "." s] / t[b "." s])
      }
      {
        for (i = 1; i <= NF; i++) { split($i, kv, ":"); t[kv[1]] = kv[2] }
        printf "  listings %s: h40 / h20 %s, h200 / h100 %s, h1000 / h100" \
          " (about 10 times) %s\n", s, by("h40", "h20"), by("h200", "h100"),
          by("h1000", "h100")
      }'
  done
}

{
  echo "# Benchmark figures"
  echo
  echo "Written by bench/run_benchmark.sh on $(date -u +%Y-%m-%d):" \
    "$(nproc) processors ($(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo |
      head -n 1)), Linux $(uname -r), $(df -PT . | awk 'NR == 2 { print $2 }')."
  echo "Times are medians of rounds, each ratio taken within a round."
  : > "$scratch/medians.dat"
  for cpus in ${CORE_SETS:-all 0,1 0}; do
    figures "$cpus"
  done
} | tee "$figures_file"
echo "Figures: $figures_file"

if [ ! -s "$scratch/medians.dat" ]; then
  exit 0
elif ! command -v gnuplot > /dev/null; then
  echo "No picture: gnuplot is not installed (Debian package gnuplot-nox)."
  exit 0
fi
# Both axes logarithmic, so that 1 KiB and 1 GiB fit one picture and equal
# ratios look equally far apart at every size.
case $picture in
  *.png) terminal='pngcairo size 1200,520 font "sans,11"' ;;
  *) terminal='svg size 960,420 font "sans,13" background "white"' ;;
esac
gnuplot << EOF
set terminal $terminal
set output "$picture"
set logscale xy
set xrange [768:1536 * $mib]
set xlabel "help file size"
set ylabel "whole run, ms (median)"
set xtics ("1 KiB" 1024, "32 KiB" 32768, "1 MiB" $mib, "32 MiB" 32 * $mib, \
  "1 GiB" 1024 * $mib)
set grid
set key top left
set style data linespoints
set multiplot layout 1,2
set title "listings absent"
plot "$scratch/medians.dat" using 1:(\$2 * 1000) title "quillet" lw 2 pt 7, \
  "" using 1:(\$3 * 1000) title "cat" lw 2 pt 5, \
  "" using 1:(\$4 * 1000) title "floor: the durable job alone" lw 2 pt 9
set title "listings present (replaced; copies overwritten)"
plot "$scratch/medians.dat" using 1:(\$5 * 1000) title "quillet" lw 2 pt 7, \
  "" using 1:(\$6 * 1000) title "cat" lw 2 pt 5, \
  "" using 1:(\$7 * 1000) title "floor: the durable job alone" lw 2 pt 9
unset multiplot
EOF
echo "Picture: $picture"
