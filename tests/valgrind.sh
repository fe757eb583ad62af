#!/usr/bin/env bash
# Runs the leak-run test program of a build under valgrind: any leak or
# memory error fails.
#
#   tests/valgrind.sh BUILD_DIR
set -euo pipefail

BUILD=${1:?usage: tests/valgrind.sh BUILD_DIR}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PROGRAM=$BUILD/tests/test_leakrun
[ -x "$PROGRAM" ] || { echo "valgrind.sh: $PROGRAM not built" >&2; exit 1; }

SUPP=()
if [ -f "$HERE/valgrind.supp" ]; then
  SUPP=(--suppressions="$HERE/valgrind.supp")
fi
LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT

rc=0
valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
  --show-leak-kinds=definite,indirect,possible --error-exitcode=1 \
  --track-origins=yes "${SUPP[@]}" --log-file="$LOG" "$PROGRAM" || rc=$?
grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|possibly lost' "$LOG" || true
if [ "$rc" -ne 0 ]; then
  cat "$LOG"
  echo "valgrind: FAILED (exit $rc)"
  exit "$rc"
fi
echo "valgrind: no leak, no error"
