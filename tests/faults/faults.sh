#!/usr/bin/env bash
# End-to-end fault cases of the built program, those that need a process of
# their own: a FIFO as the input or a listing, whose opening would wait for
# the other end; memory that runs out under an address-space limit; a
# console whose reader goes away, or that fails only at the final close;
# standard descriptors closed at the start, and quillet-html's page sent to
# a standard output closed or full; a file system that fills up; a signal;
# an input changed through a mapping. Every other failure is a row of the
# in-process command tests (tests/driver/listings_command_test.cc). Each case checks the exit
# status, that nothing reaches standard error, the console bytes where the
# console is there, and every file left behind: nothing the user had before
# the run may be lost.
#
# Usage: faults.sh QUILLET QUILLET_HTML PRINT_TEST_BYTES CASE
#   (CASE: one of the case_* names below; PRINT_TEST_BYTES, the program that
#   prints the bytes of tests/test_bytes.h, gives the fixed console lines and
#   the heads and frames of the listings)
# Exits 77 when a case cannot run here (CTest shows it as skipped).
#
# Every case works in a fresh temporary folder and passes relative names, so
# the argument's first full stop is the one before its extension.
set -euo pipefail

quillet=$(realpath "$1")
quillet_html=$(realpath "$2")
test_bytes=$(realpath "$3")
case_name=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-faults-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}

# bytes WHAT [ARGUMENT...]: the bytes of the test header that WHAT names.
bytes() { "$test_bytes" "$@"; }
# size_line FILE: the console line of FILE's size.
size_line() { bytes size_line "$1" "$(stat -L -c %s "$1")"; }

# make_many BASE N [no-expected]: BASE.ihp, whose contents topic links N
# times to the topic "A", and unless told otherwise the listings it must
# give, worked out from the listing rules as BASE.EXT.expected: a contents
# line and an index entry are "A", spaces to column 78 (pages 1 to 9), 77
# (10 to 99) or 76 (from 100), and the digits; a page header puts "Page " at
# column 74, 73 or 72. All index entries are of one group, "a", and sort by
# the bytes after the name: spaces before digits, so pages 1 to 9, then 10
# to 99, then the rest with their digits compared as text.
make_many() {
  local base=$1 n=$2
  { printf '::::"Table of Contents"\r\n:eh\r\n'
    awk -v n="$n" 'BEGIN { for (p = 1; p <= n; p++) printf "\340x\350A\340\r\n" }'
    printf '::::"A"\r\n:eh\r\ntext\r\n'; } > "$base.ihp"
  [ "${3:-}" != no-expected ] || return 0
  # The awk program prints one listing's lines for the page numbers it reads:
  # its entries, or the gap and digits of each page for text_page.
  # shellcheck disable=SC2016 # an awk program, not for the shell to expand
  local lines='
    function pad(w) { return sprintf("%" w "s", "") }
    {
      p = $1
      fill = p < 10 ? 78 : p < 100 ? 77 : 76
      if (what == "entry") printf "A%s%d\r\n", pad(fill - 1), p
      else print fill - 6, p
    }'
  { bytes contents_head; seq 1 "$n" | awk -v what=entry "$lines"; } \
    > "$base.toc.expected"
  seq 1 "$n" | awk -v what=page "$lines" |
    bytes text_page A $'text\r\n' > "$base.txt.expected"
  { bytes index_head; printf '\r\n'
    { seq 1 "$((n < 99 ? n : 99))"
      [ "$n" -lt 100 ] || seq 100 "$n" | LC_ALL=C sort; } |
      awk -v what=entry "$lines"; } > "$base.idx.expected"
}
# holds_many BASE: the three listings of make_many are in place.
holds_many() {
  local ext
  for ext in toc txt idx; do holds "$1.$ext" "$1.$ext.expected"; done
}

# expect_run EXPECTED_CONSOLE_FILE ARG...: runs the program, which must end
# with status 255, print exactly the expected bytes and nothing on stderr;
# one that hangs is stopped after 20 seconds. With vm_limit_kib set, it runs
# under that address-space limit; with file_limit_kib, under that file size
# limit.
vm_limit_kib=
file_limit_kib=
expect_run() {
  local expected=$1
  shift
  local status=0
  ( [ -z "$vm_limit_kib" ] || ulimit -v "$vm_limit_kib"
    [ -z "$file_limit_kib" ] || ulimit -f "$file_limit_kib"
    exec timeout 20 "$quillet" "$@" ) > console.out 2> console.err ||
    status=$?
  [ "$status" -eq 255 ] || fail "exit status $status, not 255"
  [ ! -s console.err ] || fail "standard error: $(cat console.err)"
  cmp -s console.out "$expected" || {
    diff <(od -c "$expected") <(od -c console.out) >&2 || true
    fail "console bytes differ"
  }
}

# holds FILE EXPECTED_FILE: FILE is a regular file with exactly those bytes.
holds() {
  { [ -f "$1" ] && [ ! -L "$1" ]; } || fail "$1 is not a regular file"
  cmp -s "$1" "$2" || fail "$1 does not hold what it should"
}
absent() {
  { [ ! -e "$1" ] && [ ! -L "$1" ]; } || fail "$1 exists"
}

# Listings of an earlier run, each with bytes of its own.
earlier_listings() {
  local base=$1
  shift
  local ext
  for ext in "$@"; do
    printf 'earlier %s listing\r\n' "$ext" > "$base.$ext"
    cp "$base.$ext" "$base.$ext.before"
  done
}
# No temporary listing (".NAME.XXXXXXXXXXXX") is left in this folder.
no_temporaries() {
  local left
  left=$(find . -maxdepth 1 -name '.*.*' -type f | head -n 1)
  [ -z "$left" ] || fail "temporary $left left behind"
}
untouched() {
  local base=$1
  shift
  local ext
  for ext in "$@"; do holds "$base.$ext" "$base.$ext.before"; done
}

# An input that is a FIFO is an input that cannot be opened; opening it
# would wait for a writer, which never comes.
# Former bug: the run hung, the input being opened before it was checked.
# reader_on FIFO COMMAND...: starts COMMAND in the background, its process in
# $reader, reading FIFO on its standard input, and holds FIFO open on
# descriptor 3 until reader_done. The converter opens a listing FIFO
# without waiting and fails when nothing has it open for reading: a reader
# merely started may not have reached its own open yet, but the descriptor
# held here is a reader from the start. Nothing reads from it, so every byte
# goes to COMMAND, which sees the end once reader_done has closed it too.
# Commands started meanwhile are given 3<&- so that they do not hold it.
reader_on() {
  local fifo=$1
  shift
  exec 3<> "$fifo"
  "$@" < "$fifo" 3<&- &
  reader=$!
}
reader_done() { exec 3<&-; }

case_input_fifo() {
  mkfifo p.ihp
  { bytes banner; bytes invalid_input; } > expected
  expect_run expected p.ihp
  absent p.toc
  absent p.txt
  absent p.idx
}

# A sparse input of 8 GiB under a 1 GiB address-space limit: its image block
# cannot be had. The size line shows the true size, the run stops before any
# listing is created, and the earlier listings keep their bytes.
case_memory_exhausted() {
  # A sanitizer's shadow memory does not fit under the limit either.
  [ -z "${QUILLET_SANITIZED:-}" ] || exit 77
  truncate -s 8G big.ihp 2> /dev/null || exit 77
  earlier_listings big toc idx
  { bytes banner; bytes size_line big.ihp 8589934592; bytes too_big; } \
    > expected
  vm_limit_kib=$((1024 * 1024))
  expect_run expected big.ihp
  untouched big toc idx
  absent big.txt
  no_temporaries

  # 50 MB of header starts: the image fits under a 400 MB limit, the topic
  # table the conversion builds over ten million headers does not. The run
  # must not crash: it stops with the abort message after the size line,
  # before any listing is created, or completes where the conversion needs
  # less memory.
  # Former bugs: std::bad_alloc ended the run with an abort, its console
  # lost; later, the abort came after the listings had been emptied.
  (set +o pipefail; yes '::::"' | tr -d '\n' | head -c 50000000) > t.ihp
  earlier_listings t toc txt idx
  vm_limit_kib=400000
  local status=0
  ( ulimit -v "$vm_limit_kib" && exec timeout 60 "$quillet" t.ihp ) \
    > console.out 2> console.err || status=$?
  [ ! -s console.err ] || fail "standard error: $(cat console.err)"
  if [ "$status" -ne 0 ]; then
    [ "$status" -eq 255 ] || fail "exit status $status, not 0 or 255"
    { bytes banner; size_line t.ihp; } > expected
    head -c "$(stat -c %s expected)" console.out | cmp -s - expected ||
      fail "console does not start with banner and size line"
    bytes too_big > expected
    tail -c "$(stat -c %s expected)" console.out | cmp -s - expected ||
      fail "console does not end with the abort message"
    untouched t toc txt idx
  fi

  # Three million contents links: the index of their pages does not fit
  # under a limit of 60 MB (the whole run needs between 100 and 120 MB, the
  # first page under 30 MB). The abort message stands on a line of its own
  # after the last progress line, and the earlier listings stay as they were.
  # Former bugs: the message was glued to the last progress line, and the
  # listings had been emptied before the pages were written.
  make_many p 3000000 no-expected
  earlier_listings p toc txt idx
  vm_limit_kib=60000
  status=0
  ( ulimit -v "$vm_limit_kib" && exec timeout 120 "$quillet" p.ihp ) \
    > console.out 2> console.err || status=$?
  [ ! -s console.err ] || fail "standard error: $(cat console.err)"
  [ "$status" -eq 255 ] || fail "exit status $status, not 255"
  tail -n 2 console.out > tail.out
  grep -qx '[0-9]*: A' <(head -n 1 tail.out) ||
    fail "no progress line before the message: $(head -c 80 tail.out)"
  bytes too_big > expected
  tail -n 1 console.out | cmp -s - expected ||
    fail "console does not end with the abort message on a line of its own"
  untouched p toc txt idx
  no_temporaries
}

# The console's reader goes away early, as with "quillet m.ihp | head": the
# conversion is not stopped by it. The listings are complete and in place,
# and only the exit status, 255, tells of the console. Former bug: the run
# died of SIGPIPE, leaving two listings empty and one cut off.
case_console_gone() {
  make_many m 20000
  earlier_listings m toc txt idx
  local status=0
  ( set +o pipefail
    "$quillet" m.ihp 2> console.err | head -c 100 > /dev/null
    exit "${PIPESTATUS[0]}" ) || status=$?
  [ "$status" -eq 255 ] || fail "exit status $status, not 255"
  [ ! -s console.err ] || fail "standard error: $(cat console.err)"
  holds_many m
  no_temporaries
}

# A console that takes nothing (standard output on /dev/full): every line
# waits in the stream's buffer, so only the final close of standard output
# finds the console failing. The listings are complete and in place, and the
# exit status, 255, tells of the console.
case_console_full() {
  [ -w /dev/full ] || exit 77
  make_many f 3
  earlier_listings f toc txt idx
  local status=0
  "$quillet" f.ihp > /dev/full 2> console.err || status=$?
  [ "$status" -eq 255 ] || fail "exit status $status, not 255"
  [ ! -s console.err ] || fail "standard error: $(cat console.err)"
  holds_many f
  no_temporaries
}

# Standard input, output and error closed at start, as under some service
# managers: no listing may take their descriptors. Former bug: the banner
# and the progress lines went into the contents listing.
case_closed_descriptors() {
  make_many c 3
  local status=0
  "$quillet" c.ihp <&- >&- 2>&- || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status, not 0"
  holds_many c
}

# quillet-html -o - onto a standard output closed at the start, which the
# null device stands in for, or one that takes nothing (/dev/full): the page
# cannot be written, which the run says on standard error, status 1, and no
# page or temporary is left. With standard error closed as well, the status
# alone tells. Former bugs: status 0 with standard output closed, the page
# gone to the null device; on /dev/full status 1 but no message, the page's
# bytes held back until the final close.
case_page_output_refused() {
  make_many c 3
  printf 'quillet-html: standard output: cannot be written\n' > expected
  local how errors status
  for how in closed full; do
    if [ "$how" = full ] && [ ! -w /dev/full ]; then
      echo "no /dev/full here: only a closed standard output tried" >&2
      continue
    fi
    for errors in open closed; do
      status=0
      # Standard output as HOW says, standard error as ERRORS says.
      case $how/$errors in
        closed/open) "$quillet_html" -o - c.ihp >&- 2> console.err ;;
        closed/closed) "$quillet_html" -o - c.ihp >&- 2>&- ;;
        full/open) "$quillet_html" -o - c.ihp > /dev/full 2> console.err ;;
        full/closed) "$quillet_html" -o - c.ihp > /dev/full 2>&- ;;
      esac || status=$?
      [ "$status" -eq 1 ] ||
        fail "standard output $how, error $errors: exit status $status, not 1"
      if [ "$errors" = open ]; then
        cmp -s console.err expected ||
          fail "standard output $how: standard error: $(cat console.err)"
      fi
      absent c.html
      no_temporaries
    done
  done
}

# Memory that runs out while the page's sections are written on threads, or
# as those threads start, whose state is made on each thread: every address
# space limit from the one that the page's first block does not fit to one
# that the page does gives the message of memory run out and status 1, or a
# page written whole; never an abort, and no temporary left.
# Former bug: a section thread made its state before it caught what was
# thrown, and the run died of an uncaught std::bad_alloc (status 134).
case_page_memory_exhausted() {
  [ -z "${QUILLET_SANITIZED:-}" ] || exit 77
  # The page's threads start from 4 MiB of bodies: 3,000 topics of 4 KB.
  { printf '::::"Table of Contents"\r\n:eh\r\n'
    awk 'BEGIN { for (p = 1; p <= 3000; p++) printf "\340x\350T%d\340\r\n", p }'
    awk 'BEGIN { line = sprintf("%0100d\r\n", 0)
                 for (p = 1; p <= 3000; p++) {
                   printf "::::\"T%d\" :eh\r\n", p
                   for (k = 0; k < 40; k++) printf "%s", line
                 } }'; } > m.ihp
  printf 'earlier page\r\n' > m.html
  cp m.html m.html.before
  local limit status
  for limit in 40000 50000 60000 70000 80000 90000 120000; do
    status=0
    ( ulimit -v "$limit" && exec timeout 60 "$quillet_html" m.ihp ) \
      2> console.err || status=$?
    case $status in
      0) [ ! -s console.err ] || fail "limit $limit: $(cat console.err)" ;;
      1) grep -q ': does not fit in memory$' console.err ||
           fail "limit $limit: standard error: $(cat console.err)"
         holds m.html m.html.before ;;
      *) fail "limit $limit: exit status $status: $(cat console.err)" ;;
    esac
    no_temporaries
    cp m.html.before m.html
  done
}

# A listing that is a FIFO is written as a stream to its reader; with no
# reader it cannot be created, at once, and nothing is touched.
# Former bug: the run waited for a reader in its open.
case_fifo_listing() {
  make_many f 300
  mkfifo f.txt
  earlier_listings f toc idx
  { bytes banner; size_line f.ihp; bytes cannot_create f.txt; } > expected
  expect_run expected f.ihp
  untouched f toc idx
  [ -p f.txt ] || fail "f.txt is no FIFO any more"
  no_temporaries

  local reader status=0
  reader_on f.txt cat > from-fifo
  timeout 20 "$quillet" f.ihp > /dev/null 3<&- || status=$?
  reader_done
  wait "$reader"
  [ "$status" -eq 0 ] || fail "exit status $status, not 0"
  cmp -s from-fifo f.txt.expected || fail "the FIFO's reader got other bytes"
  holds f.toc f.toc.expected
  holds f.idx f.idx.expected
}

# A file system that fills up: the text listing does not fit. Every
# listing that cannot be written is reported, and the earlier listings are
# as they were, with no temporary left. Needs a small tmpfs, so root and a
# mount that is allowed; skipped otherwise.
# Former bug: the three earlier listings were emptied and rewritten in part.
case_full_disk() {
  mkdir small
  mount -t tmpfs -o size=600k quillet-faults small 2> /dev/null || {
    echo "skipped: no tmpfs can be mounted here" >&2
    exit 77
  }
  trap 'umount "$work/small" 2> /dev/null; rm -rf "$work"' EXIT
  # One page whose topic holds 1 MB of text; the input itself stands
  # outside the small file system.
  { printf '::::"Table of Contents"\r\n:eh\r\n\340a\350A\340\r\n'
    printf '::::"A"\r\n:eh\r\n'
    (set +o pipefail; yes 'a line of text' | head -n 70000 | sed 's/$/\r/')
  } > big.ihp
  ln -s ../big.ihp small/big.ihp
  cd small
  earlier_listings big toc txt idx
  { bytes banner; size_line big.ihp; bytes progress_start 1; printf 'A\n\n'
    for ext in toc txt idx; do bytes cannot_write "big.$ext"; done; } \
    > expected
  expect_run expected big.ihp
  untouched big toc txt idx
  no_temporaries
  cd ..
}

# start_blocked BASE: starts the run on BASE.ihp in the background, its
# process in $run, with interrupt and quit at their defaults (a background
# command of a shell that has no job control ignores them, and a shell that
# was started with them ignored cannot reset them: env can), and waits until
# it writes the text listing, the FIFO BASE.txt, whose reader reads nothing
# yet: the listing fills the FIFO's buffer and the run blocks there, with
# every temporary made. Runs it under nohup when nohup is set, and with
# interrupt ignored by the shell that starts it when ignore_int is set.
nohup=
ignore_int=
start_blocked() {
  local base=$1 prefix=() signals=(--default-signal=INT,QUIT)
  [ -z "$nohup" ] || prefix=(nohup)
  [ -z "$ignore_int" ] || signals=(--default-signal=QUIT --ignore-signal=INT)
  ( ulimit -c 0  # no core file left by a quit
    exec env "${signals[@]}" "${prefix[@]}" "$quillet" "$base.ihp" ) \
    > console.out 2> console.err 3<&- &
  run=$!
  for _ in $(seq 100); do
    [ -n "$(find . -maxdepth 1 -name ".$base.toc.*")" ] && break
    sleep 0.1
  done
  sleep 0.2
}

# A run ended by a signal while it writes: a signal that can be caught
# removes the temporaries; one that cannot may leave them, but never a
# damaged listing.
case_killed() {
  make_many k 3000
  earlier_listings k toc idx
  mkfifo k.txt
  local signal reader run status
  for signal in TERM INT HUP QUIT KILL; do
    # A reader that holds the FIFO and reads nothing.
    reader_on k.txt sleep 60
    start_blocked k
    kill "-$signal" "$run"
    status=0
    wait "$run" || status=$?
    kill "$reader" 2> /dev/null || true
    reader_done
    wait "$reader" 2> /dev/null || true
    [ "$status" -eq $((128 + $(kill -l "$signal"))) ] ||
      fail "SIG$signal: exit status $status"
    untouched k toc idx
    if [ "$signal" = KILL ]; then
      find . -maxdepth 1 -name '.k.*.*' -type f -delete
    else
      no_temporaries
    fi
  done
}

# Two runs at once whose listing names coincide: "quillet a.ihp" and
# "quillet a.ihq" both write a.toc, a.txt and a.idx. The second waits for the
# first one's commit, so however they meet, the three listings afterwards are
# all of one run: of one.ihp (300 pages) or of two.ihp (301). Then again with
# a.idx hard-linked to another name, rewritten in place, which both names
# show. Each round starts both runs together. Former bug: while each listing
# took its name by a rename of its own and two runs wrote a file in place at
# once, a mixed set came within the first few rounds.
case_two_runs() {
  make_many one 300
  make_many two 301
  local linked round one two set ext status
  for linked in no yes; do
    for round in $(seq 150); do
      cp one.ihp a.ihp
      cp two.ihp a.ihq
      if [ "$linked" = yes ] && [ ! -e kept.idx ]; then
        : > a.idx
        ln a.idx kept.idx
      fi
      "$quillet" a.ihp > /dev/null &
      one=$!
      "$quillet" a.ihq > /dev/null &
      two=$!
      status=0
      wait "$one" || status=$?
      wait "$two" || status=$?
      [ "$status" -eq 0 ] || fail "round $round: exit status $status"
      if cmp -s a.toc one.toc.expected; then
        set=one
      elif cmp -s a.toc two.toc.expected; then
        set=two
      else
        fail "round $round: a.toc is of neither run"
      fi
      for ext in txt idx; do
        holds "a.$ext" "$set.$ext.expected"
      done
      if [ "$linked" = yes ]; then
        holds kept.idx "$set.idx.expected"
        [ "$(stat -c %h a.idx)" -eq 2 ] || fail "a.idx lost its second name"
      fi
      no_temporaries
    done
  done
}

# A run whose folder's lock another run holds waits for it, and says so once
# it has waited a few seconds, on its console as its other lines; then, the
# lock let go, it converts. The other run is played by a program that takes
# the same lock: a write lock of the folder's lock file.
case_lock_wait() {
  command -v python3 > /dev/null || {
    echo "skipped: needs python3 to hold a lock" >&2
    exit 77
  }
  make_many w 3
  python3 -c '
import fcntl, os, sys, time
fd = os.open(".quillet.lock", os.O_RDWR | os.O_CREAT, 0o600)
fcntl.lockf(fd, fcntl.LOCK_EX)
open("held", "w").close()
time.sleep(float(sys.argv[1]))
os.unlink(".quillet.lock")
' 5 &
  local holder=$! status=0
  while [ ! -e held ]; do sleep 0.05; done
  timeout 30 "$quillet" w.ihp > console.out 2> console.err || status=$?
  wait "$holder" || true
  [ "$status" -eq 0 ] || fail "exit status $status, not 0"
  [ ! -s console.err ] || fail "standard error: $(cat console.err)"
  grep -q 'Waiting for another run to finish writing in \.\.\.' console.out ||
    fail "no line said the run waited"
  holds_many w
  no_temporaries
}

# A run whose console nobody reads for a while (quillet big.ihp | less, left
# unread) holds no lock meanwhile: its console's bytes wait in memory, and
# another run in the same folder goes on at once. The first run's lines all
# reach its reader once it reads, and its listings are whole.
# Former bug: the first run's writes to the full pipe held it, and the
# folder's lock with it, until the reader read.
case_console_unread() {
  make_many big 4000
  make_many small 2
  { "$quillet" big.ihp; echo "$?" > big.status; } |
    { sleep 4; cat > big.console; } &
  local first=$! status=0
  # Long enough for the first run to have filled its pipe and committed.
  sleep 1.5
  timeout 2 "$quillet" small.ihp > /dev/null 2> console.err || status=$?
  [ "$status" -eq 0 ] ||
    fail "exit status $status: the second run waited for the first's reader"
  wait "$first" || true
  [ "$(cat big.status)" = 0 ] || fail "the first run failed"
  grep -q "^4000: A" big.console || fail "the first run's last page line is lost"
  holds_many big
  holds_many small
}

# Nobody who may only read the listings' folder can hold a run up: a lock
# of the folder itself, and of a lock file there, taken by another user who
# may read but not write the folder, stops nothing. Needs root and the user
# nobody, with setpriv (util-linux) and flock.
# Former bug: the lock was a flock of the folder, which any reader could
# take and hold for ever; every run in the folder then waited, with no
# message.
case_reader_cannot_block() {
  { [ "$(id -u)" -eq 0 ] && id nobody > /dev/null 2>&1 &&
    command -v setpriv > /dev/null && command -v flock > /dev/null; } || {
    echo "skipped: needs root, the user nobody, setpriv and flock" >&2
    exit 77
  }
  chmod 755 .
  make_many r 3
  : > .quillet.lock
  chmod 644 .quillet.lock
  # Where the reader tells that it holds its locks: nowhere in the folder.
  mkdir marks
  chmod 777 marks
  local holder waited
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    flock -x . flock -x .quillet.lock sh -c ': > marks/held; sleep 5' &
  holder=$!
  for waited in $(seq 100); do
    [ ! -e marks/held ] || break
    sleep 0.05
  done
  [ -e marks/held ] || fail "the reader could not take its locks"
  local status=0
  # Far less than the reader's hold: a run held up by it is stopped.
  timeout 3 "$quillet" r.ihp > /dev/null 2> console.err || status=$?
  wait "$holder" || true
  [ "$status" -eq 0 ] || fail "exit status $status, not 0: held up by a reader"
  holds_many r
}

# Listing names as long as a name may be, and paths as long as a path may
# be: a temporary's name fits wherever its listing's does, and the run
# works in the listing's folder by a descriptor, so a path that fits
# PATH_MAX works for the temporary (14 bytes longer) as well. Former bug: a
# name of 242 to 255 bytes, or a path within 14 bytes of the limit, could
# not be created.
case_long_names() {
  # The expected listings stand under a short name, m.EXT.expected: theirs
  # would not fit.
  make_many m 3
  local base ext
  base=$(printf 'n%.0s' $(seq 246))
  cp m.ihp "$base.ihp"
  printf 'earlier\r\n' | tee "$base.toc" > "$base.txt"
  "$quillet" "$base.ihp" > /dev/null || fail "a name of 250 bytes: status $?"
  for ext in toc txt idx; do holds "$base.$ext" "m.$ext.expected"; done
  no_temporaries

  # Folders of 200 bytes, down to a path of 4090 bytes for the listings (the
  # limit is 4095 and a NUL), made and entered one by one, since no single
  # path here may be longer than the limit.
  local part depth=0 folder
  [ "$(getconf PATH_MAX .)" -eq 4096 ] || exit 77
  part=$(printf 'd%.0s' $(seq 200))
  while [ $(((depth + 1) * 201)) -lt 4030 ]; do
    mkdir "$part"
    cd "$part"
    depth=$((depth + 1))
  done
  folder=$(for _ in $(seq "$depth"); do printf '%s/' "$part"; done)
  # The rest of 4090 bytes: the name, its extension included.
  base=$(printf 'f%.0s' $(seq $((4090 - ${#folder} - 4))))
  cp "$work/m.ihp" "$base.ihp"
  printf 'earlier\r\n' > "$base.toc"
  cd "$work"
  [ "$(printf '%s' "$folder$base.toc" | wc -c)" -eq 4090 ] || fail "setup"
  "$quillet" "$folder$base.ihp" > /dev/null ||
    fail "a path of 4090 bytes: status $?"
  cd "$folder"
  for ext in toc txt idx; do holds "$base.$ext" "$work/m.$ext.expected"; done
  no_temporaries
  cd "$work"
}

# rewritten_while_read HOW: in a new folder HOW of the current one, the run
# on r.ihp is held while it writes its listings (blocked on a FIFO listing
# that nothing reads yet), and r.ihp is changed HOW: "written", the same
# bytes again, written in place; "mapped", one word changed through a
# shared mapping of the file, each page read before it is written, as a
# program that edits a mapping does (on tmpfs such a write changes no
# time of the file). What
# was converted may not be what the file holds, so the run stops with the
# read error once the conversion is done, and replaces nothing.
rewritten_while_read() {
  local how=$1 where
  mkdir "$how"
  cd "$how"
  where="$how on $(stat -f -c %T .)"
  make_many r 3000
  cp r.ihp r.ihp.copy
  earlier_listings r toc idx
  mkfifo r.txt
  exec 3<> r.txt
  "$quillet" r.ihp > console.out 2> console.err 3<&- &
  local run=$! status=0
  for _ in $(seq 100); do
    [ -n "$(find . -maxdepth 1 -name '.r.toc.*')" ] && break
    sleep 0.1
  done
  sleep 0.2
  if [ "$how" = written ]; then
    cp r.ihp.copy r.ihp
  else
    python3 -c '
import mmap, os, sys
fd = os.open(sys.argv[1], os.O_RDWR)
with mmap.mmap(fd, 0) as image:
    at = image.rfind(b"text")
    image[at:at + 4] = b"TEXT"
' r.ihp 3<&-
  fi
  # A reader opened here, at once since the run holds the FIFO for writing,
  # before the descriptor held so far goes: the FIFO never lacks one.
  exec 4< r.txt
  cat <&4 > /dev/null 3<&- 4<&- &
  local drain=$!
  exec 3<&- 4<&-
  wait "$run" || status=$?
  wait "$drain"
  [ "$status" -eq 255 ] || fail "$where: exit status $status, not 255"
  [ ! -s console.err ] || fail "$where: standard error: $(cat console.err)"
  bytes cannot_read r.ihp > expected
  tail -c "$(stat -c %s expected)" console.out | cmp -s - expected ||
    fail "$where: console does not end with the read error"
  untouched r toc idx
  [ -p r.txt ] || fail "$where: r.txt is no FIFO any more"
  no_temporaries
  cd ..
}

# The input changed while the run writes its listings, by a write and
# through a mapping, in the work folder and on tmpfs (/dev/shm), whose
# times do not change for a write through a mapping. Former bugs: status 0,
# and listings of neither version when the bytes differed; on tmpfs, the
# same when the bytes were changed through a mapping.
case_input_rewritten() {
  local hows=(written mapped)
  shm=  # for the trap, which runs outside this function
  command -v python3 > /dev/null || {
    echo "no python3: the input is not changed through a mapping" >&2
    hows=(written)
  }
  local how
  for how in "${hows[@]}"; do rewritten_while_read "$how"; done
  if [ "$(stat -f -c %T /dev/shm 2> /dev/null)" = tmpfs ] &&
    shm=$(mktemp -d /dev/shm/quillet-faults-XXXXXX 2> /dev/null); then
    trap 'rm -rf "$work" "$shm"' EXIT
    cd "$shm"
    for how in "${hows[@]}"; do rewritten_while_read "$how"; done
    cd "$work"
  else
    echo "no tmpfs at /dev/shm: the input is changed on $(stat -f -c %T .)" \
      "alone" >&2
  fi
}

# A signal that was ignored when the run started stays ignored: under nohup a
# hang-up, and an interrupt that the starting shell ignores, do not end a
# run blocked on its FIFO listing; it completes once the reader reads.
# Former bug: the run's handlers replaced the ignored signals, and it died.
case_ignored_signals() {
  command -v nohup > /dev/null || exit 77
  make_many n 3000
  earlier_listings n toc idx
  mkfifo n.txt go
  local run status=0
  # The reader reads only once told to, through the FIFO go.
  # shellcheck disable=SC2016 # for the inner shell to expand
  reader_on n.txt sh -c 'read -r _ < go; exec cat' > from-fifo
  # A case that fails leaves no reader waiting ($reader is global here).
  trap 'kill "${reader:-}" 2> /dev/null || true; rm -rf "$work"' EXIT
  nohup=nohup ignore_int=1 start_blocked n
  kill -HUP "$run"
  kill -INT "$run"
  sleep 0.2
  kill -0 "$run" 2> /dev/null || fail "the run died of an ignored signal"
  echo > go
  wait "$run" || status=$?
  reader_done
  wait "$reader"
  [ "$status" -eq 0 ] || fail "exit status $status, not 0"
  [ ! -s console.err ] || fail "standard error: $(cat console.err)"
  cmp -s from-fifo n.txt.expected || fail "the FIFO's reader got other bytes"
  holds n.toc n.toc.expected
  holds n.idx n.idx.expected
  no_temporaries
}

# A text listing larger than the file size limit (ulimit -f, in KiB): the
# write past it fails as any write does, and is reported; the earlier
# listings stay, and no temporary is left. The contents and index listings
# fit under the limit and are not reported.
# Former bug: the limit's signal, SIGXFSZ, ended the run with no message and
# all three temporaries left behind.
case_file_size_limit() {
  # One page whose topic holds 1 MB of text; the limit is 512 KiB.
  { printf '::::"Table of Contents"\r\n:eh\r\n\340a\350A\340\r\n'
    printf '::::"A"\r\n:eh\r\n'
    (set +o pipefail; yes 'a line of text' | head -n 70000 | sed 's/$/\r/')
  } > big.ihp
  earlier_listings big toc txt idx
  { bytes banner; size_line big.ihp; bytes progress_start 1; printf 'A\n\n'
    bytes cannot_write big.txt; } > expected
  file_limit_kib=512
  expect_run expected big.ihp
  untouched big toc txt idx
  no_temporaries
}

# A run interrupted at each step of its commit: held (under strace, whose
# injection delays the step's return) right after one exchange of a listing
# with its temporary, the flush of the folder, or one removal of an earlier
# listing, and sent SIGTERM then. The commit goes on to its end before the
# signal ends the run, so the listings are all new, and no temporary or
# earlier listing is left. Skipped where strace is missing or may not trace.
# Former bug: a signal between two exchanges left the new contents and text
# listings beside the old index listing.
# hold_at STEP: starts quillet on c.ihp under strace, which holds it at the
# return of the call that STEP names (SYSCALL:NTH, counted among renameat2,
# fsync and unlinkat), and sets $run to its process once it is held there.
# Exits 77 where strace may not trace.
hold_at() {
  local syscall=${1%:*} when=${1#*:}
  rm -f trace.log
  strace -f -qq -o trace.log -e trace=renameat2,fsync,unlinkat \
    -e "inject=$syscall:delay_exit=1000000:when=$when" \
    "$quillet" c.ihp > /dev/null 2>&1 &
  for _ in $(seq 100); do
    grep -q '(DELAYED)' trace.log 2> /dev/null && break
    sleep 0.1
  done
  grep -q '(DELAYED)' trace.log 2> /dev/null || {
    wait
    grep -q 'PTRACE\|ptrace' trace.log 2> /dev/null && exit 77
    fail "$1: the run never reached that step"
  }
  run=$(awk 'NR == 1 { print $1 }' trace.log)
}

case_commit_interrupted() {
  command -v strace > /dev/null || exit 77
  make_many c 3
  local step run status
  for step in renameat2:1 renameat2:2 renameat2:3 fsync:4 unlinkat:1 \
    unlinkat:3; do
    earlier_listings c toc txt idx
    hold_at "$step"
    kill -TERM "$run"
    status=0
    wait || status=$?
    grep -q '+++ killed by SIGTERM +++' trace.log ||
      fail "$step: the run did not die of the signal"
    holds_many c
    no_temporaries
  done
}

# A run killed outright (SIGKILL) at each step of its commit: held under
# strace as above, after one exchange of a listing with its temporary or
# one rename, the flush of the commit's record or of the folder, or one
# removal, and killed then. Nothing of it can clean up; the next run on the
# same listings finds what it left, makes the set whole before anything
# else, converts, and leaves its own three listings and no hidden file of
# either run. Skipped where strace is missing or may not trace.
case_commit_killed() {
  command -v strace > /dev/null || exit 77
  make_many c 3
  local step run status
  for step in renameat2:1 renameat2:2 renameat2:3 fsync:4 fsync:5 \
    unlinkat:1 unlinkat:2; do
    earlier_listings c toc txt idx
    hold_at "$step"
    kill -KILL "$run"
    status=0
    wait || status=$?
    status=0
    timeout 20 "$quillet" c.ihp > /dev/null 2> console.err || status=$?
    [ "$status" -eq 0 ] || fail "$step: the next run's exit status $status"
    holds_many c
    no_temporaries
    absent .c.toc.commit
  done
}

# In a folder that is sticky and writable by everyone, a listing's symbolic
# link is followed only when it is the user's own or the folder owner's, at
# every step of its chain, whatever the system's fs.protected_symlinks: a
# link of another user's (nobody's) gets "Cannot create output file" and
# nothing is touched, the file at the end of it least of all; the run's own
# (root's) link is written through. A file of nobody's with a second name,
# put there under a listing's name, is not rewritten in place, whatever the
# system's fs.protected_hardlinks; root's own such file is. Needs root, to
# give links and files to nobody.
# Former bug: the run, as root, replaced the file that another user's link
# led to, where a shell's "> shared/s.toc" would have been refused.
case_sticky_links() {
  { [ "$(id -u)" -eq 0 ] && id nobody > /dev/null 2>&1; } || {
    echo "skipped: needs root and the user nobody" >&2
    exit 77
  }
  mkdir shared
  chmod 1777 shared
  make_many shared/s 3
  printf "root's own file\r\n" > kept
  cp kept kept.before
  # A link of nobody's; then a link of root's to a link of nobody's.
  ln -s ../kept shared/s.toc
  chown -h nobody shared/s.toc
  { bytes banner; size_line shared/s.ihp
    bytes cannot_create shared/s.toc; } > expected
  expect_run expected shared/s.ihp
  [ -L shared/s.toc ] || fail "shared/s.toc is no link any more"
  rm shared/s.toc
  ln -s ../kept shared/nobodys
  chown -h nobody shared/nobodys
  ln -s nobodys shared/s.idx
  { bytes banner; size_line shared/s.ihp
    bytes cannot_create shared/s.idx; } > expected
  expect_run expected shared/s.ihp
  [ -L shared/s.idx ] || fail "shared/s.idx is no link any more"
  holds kept kept.before
  absent shared/s.toc
  absent shared/s.txt
  (cd shared && no_temporaries)

  # The links root owns are followed, and the file they lead to replaced.
  ln -s ../kept shared/s.toc
  rm shared/s.idx
  local status=0
  timeout 20 "$quillet" shared/s.ihp > /dev/null 2> console.err || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status, not 0"
  [ ! -s console.err ] || fail "standard error: $(cat console.err)"
  [ -L shared/s.toc ] || fail "shared/s.toc is no link any more"
  holds kept shared/s.toc.expected
  holds shared/s.txt shared/s.txt.expected
  holds shared/s.idx shared/s.idx.expected

  # Hard links by the same rule: a file of nobody's with a second name, put
  # there under a listing's name, is not rewritten in place, and nothing is
  # touched; root's own such file is.
  rm shared/s.toc shared/s.txt shared/s.idx
  printf "nobody's file\r\n" > shared/nobodys-file
  chown nobody shared/nobodys-file
  ln shared/nobodys-file shared/s.txt
  cp shared/nobodys-file nobodys-file.before
  { bytes banner; size_line shared/s.ihp
    bytes cannot_create shared/s.txt; } > expected
  expect_run expected shared/s.ihp
  holds shared/s.txt nobodys-file.before
  holds shared/nobodys-file nobodys-file.before
  absent shared/s.toc
  absent shared/s.idx
  (cd shared && no_temporaries)
  rm shared/s.txt
  cp kept shared/roots-file
  ln shared/roots-file shared/s.txt
  status=0
  timeout 20 "$quillet" shared/s.ihp > /dev/null 2> console.err || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status, not 0"
  holds shared/roots-file shared/s.txt.expected
}

# Root over another user's listings (nobody's, of nobody's group, with an
# access control list that lets a third user read one): each replaced
# listing keeps its owner, group, permission bits and ACL, so that those
# users can still read it. Needs root, the user nobody, setfacl (Debian's
# acl, which CI installs) and a file system that holds ACLs.
# Former bug: the replaced listings became root's, their ACLs lost, and
# nobody could no longer read them.
case_owner_kept() {
  { [ "$(id -u)" -eq 0 ] && id nobody > /dev/null 2>&1; } || {
    echo "skipped: needs root and the user nobody" >&2
    exit 77
  }
  command -v setfacl > /dev/null || {
    echo "skipped: no setfacl here (Debian's acl)" >&2
    exit 77
  }
  make_many o 3
  earlier_listings o toc txt idx
  local ext status=0
  for ext in toc txt idx; do
    chown nobody:"$(id -gn nobody)" "o.$ext"
    chmod 640 "o.$ext"
  done
  setfacl -m u:daemon:r o.txt 2> /dev/null || {
    echo "skipped: this file system holds no ACLs" >&2
    exit 77
  }
  for ext in toc txt idx; do
    stat -c '%U:%G %a' "o.$ext" > "o.$ext.owner"
    getfacl --omit-header "o.$ext" > "o.$ext.acl"
  done
  grep -q '^user:daemon:r--$' o.txt.acl || fail "setup: no ACL entry"
  timeout 20 "$quillet" o.ihp > /dev/null 2> console.err || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status, not 0"
  [ ! -s console.err ] || fail "standard error: $(cat console.err)"
  holds_many o
  for ext in toc txt idx; do
    stat -c '%U:%G %a' "o.$ext" | cmp -s - "o.$ext.owner" ||
      fail "o.$ext: $(stat -c '%U:%G %a' "o.$ext"), not $(cat "o.$ext.owner")"
    getfacl --omit-header "o.$ext" | cmp -s - "o.$ext.acl" ||
      fail "o.$ext lost its ACL"
  done
  no_temporaries
}

declare -F "case_$case_name" > /dev/null || fail "no such case"
"case_$case_name"
echo "ok: $case_name"
