#!/usr/bin/env bash
# Builds every libFuzzer target under AddressSanitizer and runs each for
# SECONDS seconds, starting from its seed corpus in fuzz/corpus/<name>/.
# Prints the executions per target; exits non-zero when a target finds a
# crash, a leak or a sanitizer error (the input is kept under fuzz/artifacts/).
#
#   fuzz/run.sh SECONDS [TARGET...]
#
# Environment:
#   ROWVANE_FUZZ_BUILD  build folder (default build/fuzz)
#   ROWVANE_JOBS        parallel build jobs (default: nproc)
#   ROWVANE_FUZZ_AVOID  operations the recordset_ops target leaves out (its
#                       opening comment lists them)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$PWD
SECONDS_EACH=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
BUILD=${ROWVANE_FUZZ_BUILD:-$ROOT/build/fuzz}
JOBS=${ROWVANE_JOBS:-$(nproc)}
ARTIFACTS=$ROOT/fuzz/artifacts

mkdir -p "$BUILD"
SAN_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DROWVANE_FUZZ=ON -DROWVANE_TESTS=OFF -DROWVANE_BENCH=OFF -DROWVANE_SANITIZE=OFF \
  -DCMAKE_C_FLAGS="$SAN_FLAGS" -DCMAKE_CXX_FLAGS="$SAN_FLAGS" >"$BUILD/run-cmake.log" 2>&1 \
  || { cat "$BUILD/run-cmake.log"; exit 1; }

if [ $# -eq 0 ]; then
  set -- $(cd "$ROOT/fuzz" && ls ./*.cpp | sed 's|^\./||; s|\.cpp$||')
fi
cmake --build "$BUILD" -j "$JOBS" --target $(printf 'fuzz_%s ' "$@") >"$BUILD/run-build.log" 2>&1 \
  || { tail -n 60 "$BUILD/run-build.log"; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$ARTIFACTS"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

failed=0
for name in "$@"; do
  exe=$BUILD/fuzz/fuzz_$name
  seeds=$ROOT/fuzz/corpus/$name
  mkdir -p "$WORK/$name" "$seeds"
  log=$WORK/$name.log
  rc=0
  "$exe" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$ARTIFACTS/$name-" "$WORK/$name" "$seeds" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$rc" -ne 0 ]; then
    failed=1
    tail -n 60 "$log"
    printf 'fuzz_%s: FAILED after %s executions (inputs under %s)\n' "$name" "${execs:-?}" "$ARTIFACTS"
  else
    printf 'fuzz_%s: %s executions in %ss, corpus %s inputs\n' \
      "$name" "${execs:-?}" "$SECONDS_EACH" "$(find "$WORK/$name" "$seeds" -type f | wc -l)"
  fi
done
exit "$failed"
