#!/usr/bin/env bash
# valgrind memcheck over the conversion of the bundled sample: any memory
# error or leak fails. Exits 77 (skipped) where valgrind is missing or the
# program carries a sanitizer, which cannot run under valgrind.
# Usage: memcheck.sh QUILLET SAMPLE
set -euo pipefail

command -v valgrind > /dev/null || exit 77
[ -z "${QUILLET_SANITIZED:-}" ] || exit 77
quillet=$(realpath "$1")
sample=$(realpath "$2")

work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-memcheck-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$sample" sample.ihp

status=0
valgrind -q --error-exitcode=99 --leak-check=full \
  --errors-for-leak-kinds=definite,indirect,possible \
  "$quillet" sample.ihp > console.out 2> valgrind.log || status=$?
if [ "$status" -ne 0 ]; then
  cat valgrind.log >&2
  echo "FAIL: exit status $status under valgrind" >&2
  exit 1
fi
for ext in toc txt idx; do
  [ -s "sample.$ext" ] || { echo "FAIL: sample.$ext missing" >&2; exit 1; }
done
echo "ok: no memcheck error"
