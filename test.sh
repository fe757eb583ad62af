#!/usr/bin/env bash
# Installs what is missing, builds Rowvane twice (release, and debug with
# AddressSanitizer + UndefinedBehaviorSanitizer), starts throwaway
# PostgreSQL and MariaDB servers on 127.0.0.1, runs every test in both
# builds, runs the cluster tests once in the release build against a
# three-node Galera cluster, a PostgreSQL primary with a hot standby and
# PgBouncer, runs the thread test in a ThreadSanitizer build of the libraries,
# runs the extra checks, stops the servers and prints a summary.
# Exits non-zero when anything failed. Safe to re-run: builds are incremental.
#
# Environment:
#   ROWVANE_JOBS        parallel build jobs (default: nproc)
#   ROWVANE_TEST_JOBS   parallel ctest jobs (default 1: tests share one database)
#   ROWVANE_BUILD_ROOT  folder of the builds (default build), e.g. to keep two runs apart
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")"
ROOT=$PWD
JOBS=${ROWVANE_JOBS:-$(nproc)}
TEST_JOBS=${ROWVANE_TEST_JOBS:-1}
TEST_TIMEOUT=600
BUILD_ROOT=$ROOT/${ROWVANE_BUILD_ROOT:-build}
export ROWVANE_RELEASE_BUILD=$BUILD_ROOT/release
export ROWVANE_ASAN_BUILD=$BUILD_ROOT/asan
export ROWVANE_TSAN_BUILD=$BUILD_ROOT/tsan
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:suppressions=$ROOT/tests/threads/tsan.supp}
# A server of an earlier shell must not be mistaken for ours.
unset ROWVANE_TEST_PG ROWVANE_PG_DIR ROWVANE_PG_DATA ROWVANE_PG_BIN ROWVANE_PG_PORT ROWVANE_PG_SCRIPT
unset ROWVANE_TEST_MARIADB ROWVANE_MARIADB_DIR ROWVANE_MARIADB_DATA ROWVANE_MARIADB_PORT ROWVANE_MARIADB_SCRIPT
unset ROWVANE_TEST_GALERA1 ROWVANE_TEST_GALERA2 ROWVANE_TEST_GALERA3 ROWVANE_GALERA_DIR ROWVANE_GALERA_PORT \
  ROWVANE_GALERA_SCRIPT
unset ROWVANE_TEST_PG_PRIMARY ROWVANE_TEST_PG_STANDBY ROWVANE_TEST_PGBOUNCER_SESSION \
  ROWVANE_TEST_PGBOUNCER_TRANSACTION ROWVANE_PGCLUSTER_DIR ROWVANE_PGCLUSTER_PORT ROWVANE_PGCLUSTER_SCRIPT

declare -A STATUS=()
ORDER=()
SECONDS_OF=()
TESTS_PASSED=0
TESTS_FAILED=0
TESTS_SKIPPED=0
PG_STARTED=0
MARIADB_STARTED=0
GALERA_STARTED=0
PGCLUSTER_STARTED=0
STAGE_PID=

banner() { printf '\n==== %s ====\n' "$*"; }

record() {  # record NAME STATUS SECONDS
  STATUS[$1]=$2
  ORDER+=("$1")
  SECONDS_OF+=("$3")
}

# stage NAME FUNCTION [STAGE THAT MUST HAVE PASSED...]
# Runs FUNCTION in a subshell with errexit on, so its first failing command
# fails the stage; later stages still run unless they need a failed one.
# The subshell gets a process group of its own, so that an interrupted run
# can end the whole stage (ctest and the test it runs included).
stage() {
  local name=$1 fn=$2 need start rc=0
  shift 2
  for need in "$@"; do
    if [ "${STATUS[$need]:-}" != ok ]; then
      record "$name" skipped 0
      return 0
    fi
  done
  banner "$name"
  start=$SECONDS
  set -m
  ( "$fn" ) </dev/null &
  STAGE_PID=$!
  set +m
  wait "$STAGE_PID" || rc=$?
  STAGE_PID=
  if [ "$rc" -eq 0 ]; then
    record "$name" ok $((SECONDS - start))
  else
    record "$name" FAILED $((SECONDS - start))
  fi
}

# ---- dependencies ------------------------------------------------------------

install_deps() {
  tools/install-deps.sh
}

# ---- builds ------------------------------------------------------------------

build_release() {
  cmake -S . -B "$ROWVANE_RELEASE_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROWVANE_SANITIZE=OFF
  cmake --build "$ROWVANE_RELEASE_BUILD" -j "$JOBS"
}

build_asan() {
  cmake -S . -B "$ROWVANE_ASAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DROWVANE_SANITIZE=ON -DROWVANE_BENCH=OFF
  cmake --build "$ROWVANE_ASAN_BUILD" -j "$JOBS"
}

# ---- servers -----------------------------------------------------------------

# start_server NAME SCRIPT FLAG: starts a throwaway server as a recorded step,
# takes its exports and sets FLAG to 1.
start_server() {
  local name=$1 script=$2 flag=$3 out start=$SECONDS
  banner "$name"
  if out=$("$script" start); then
    eval "$out"
    printf -v "$flag" 1
    record "$name" ok $((SECONDS - start))
  else
    record "$name" FAILED $((SECONDS - start))
  fi
}

# stop_server SCRIPT FLAG: stops what start_server or start_setup started.
stop_server() {
  local script=$1 flag=$2
  [ "${!flag}" -eq 1 ] || return 0
  printf -v "$flag" 0
  "$script" stop || true
}

stop_clusters() {
  stop_server tests/galera.sh GALERA_STARTED
  stop_server tests/pg-cluster.sh PGCLUSTER_STARTED
}

# start_setup NAME SCRIPT FLAG: starts a cluster set-up as a stage, so that
# an interrupted run ends the start too (the script then removes what it
# made), and sets FLAG to 1 once it runs. Its exports come back through a
# file that only we can read.
start_setup() {
  local name=$1 script=$2 flag=$3 exports
  exports=$(mktemp)
  SETUP_SCRIPT=$script SETUP_EXPORTS=$exports stage "$name" run_setup_start build-release
  if [ "${STATUS[$name]}" = ok ]; then
    eval "$(cat "$exports")"
    printf -v "$flag" 1
  fi
  rm -f "$exports"
}

run_setup_start() { "$SETUP_SCRIPT" start >"$SETUP_EXPORTS"; }

# ---- tests -------------------------------------------------------------------

# Adds the counts of a ctest JUnit report to the totals.
count_results() {
  local report=$1 line tests failures skipped
  [ -f "$report" ] || return 0
  line=$(tr '\n\t' '  ' <"$report" | grep -m1 -o '<testsuite [^>]*>') || return 0
  tests=$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<<"$line")
  failures=$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<<"$line")
  skipped=$(sed -n 's/.* skipped="\([0-9]*\)".*/\1/p' <<<"$line")
  TESTS_FAILED=$((TESTS_FAILED + ${failures:-0}))
  TESTS_SKIPPED=$((TESTS_SKIPPED + ${skipped:-0}))
  TESTS_PASSED=$((TESTS_PASSED + ${tests:-0} - ${failures:-0} - ${skipped:-0}))
}

# Every test but the cluster ones, which run once, in their own stage.
run_ctest() {
  local dir=$1
  rm -f "$dir/ctest-junit.xml"
  ctest --test-dir "$dir" -LE '^cluster$' --output-on-failure --no-tests=error --timeout "$TEST_TIMEOUT" \
    -j "$TEST_JOBS" --output-junit ctest-junit.xml </dev/null
}

tests_release() { run_ctest "$ROWVANE_RELEASE_BUILD"; }
tests_asan() { run_ctest "$ROWVANE_ASAN_BUILD"; }

# The cluster tests, in the release build only; a set-up that did not
# start has failed its own stage, and its tests skip.
tests_cluster() {
  rm -f "$ROWVANE_RELEASE_BUILD/ctest-cluster-junit.xml"
  ctest --test-dir "$ROWVANE_RELEASE_BUILD" -L '^cluster$' --output-on-failure --no-tests=error \
    --timeout "$TEST_TIMEOUT" --output-junit ctest-cluster-junit.xml </dev/null
}

# Only the libraries and the thread test, to keep the stage short; any
# report fails the test (halt_on_error).
tsan() {
  cmake -S . -B "$ROWVANE_TSAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DROWVANE_TSAN=ON -DROWVANE_BENCH=OFF
  cmake --build "$ROWVANE_TSAN_BUILD" -j "$JOBS" --target test_threads
  rm -f "$ROWVANE_TSAN_BUILD/ctest-junit.xml"
  ctest --test-dir "$ROWVANE_TSAN_BUILD" -L threads --output-on-failure --no-tests=error \
    --timeout "$TEST_TIMEOUT" --output-junit ctest-junit.xml </dev/null
}

# The totals lines that the reliability tables print (ctest keeps every
# test's output in LastTest.log, also when it passed).
print_totals() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  grep -h -E '^(round trip|bad input|fault injected|hostile)' "$log" || true
}

# ---- extra checks ------------------------------------------------------------

# Fails unless `pkg-config --cflags --libs rowvane` names the headers and the
# libraries of the install at prefix STAGE.
check_pc_paths() {
  local stage include lib flag dir found_include=0 found_lib=0
  stage=$(realpath "$1")
  include=$stage/include
  lib=$(dirname "$(find "$stage" -name librowvane.so | head -n 1)")
  for flag in $(pkg-config --cflags --libs rowvane); do
    case $flag in
      -I*) dir=$(realpath -m "${flag#-I}"); [ "$dir" = "$include" ] && found_include=1 ;;
      -L*) dir=$(realpath -m "${flag#-L}"); [ "$dir" = "$lib" ] && found_lib=1 ;;
    esac
  done
  [ "$found_include" -eq 1 ] && [ "$found_lib" -eq 1 ] && return 0
  echo "rowvane.pc does not point into $stage: $(pkg-config --cflags --libs rowvane)"
  return 1
}

# Installs the release build into BUILD_ROOT/stage, a prefix other than the
# configured one, builds examples/ against it through find_package and
# through pkg-config as a user's pkg-config reads rowvane.pc, and runs both
# builds of each example on the demo database.
example() {
  local stage=$BUILD_ROOT/stage out=$BUILD_ROOT/examples db name
  rm -rf "$stage" "$out"
  cmake --install "$ROWVANE_RELEASE_BUILD" --prefix "$stage"
  cmake -S examples -B "$out" -DCMAKE_PREFIX_PATH="$stage"
  cmake --build "$out" -j "$JOBS"

  PKG_CONFIG_PATH=$(dirname "$(find "$stage" -name rowvane.pc | head -n 1)")
  export PKG_CONFIG_PATH
  check_pc_paths "$stage"
  for name in list_items item_notes; do
    # shellcheck disable=SC2046
    c++ -std=c++17 -o "$out/${name}_pc" "examples/$name.cpp" $(pkg-config --cflags --libs rowvane) \
      -Wl,-rpath,"$(pkg-config --variable=libdir rowvane)"
  done

  db=$out/demo.db
  sqlite3 "$db" <examples/demo.sql
  "$out/list_items" "Driver=SQLite3;Database=$db" 20 | tee "$out/list_items.out"
  [ -s "$out/list_items.out" ] || { echo "list_items printed nothing"; return 1; }
  "$out/list_items_pc" "Driver=SQLite3;Database=$db" 20 | cmp - "$out/list_items.out"
  printf '1 kettle: steel\n2 teapot: (no note)\n' >"$out/item_notes.expected"
  "$out/item_notes" "Driver=SQLite3;Database=$db" '%e%' | tee "$out/item_notes.out"
  cmp "$out/item_notes.out" "$out/item_notes.expected"
  "$out/item_notes_pc" "Driver=SQLite3;Database=$db" '%e%' | cmp - "$out/item_notes.expected"
  subdirectory "$db" "$out/list_items.out"
}

# Builds list_items in a project that takes the source tree in by
# add_subdirectory beside targets of its own named platform and rowvane:
# only the libraries are built, and the program prints on the demo database
# DB what the installed build's printed (file EXPECTED).
subdirectory() {
  local db=$1 expected=$2 out=$BUILD_ROOT/example-subdirectory
  rm -rf "$out"
  cmake -S examples/subdirectory -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  if cmake --build "$out" --target help | grep -E '^\.\.\. (test_|bench_|rowvane-tool|rowvane_cli)'; then
    echo "the subdirectory build has targets beyond the libraries"
    return 1
  fi
  cmake --build "$out" -j "$JOBS" --target list_items
  "$out/list_items" "Driver=SQLite3;Database=$db" 20 | cmp - "$expected"
}

# Short libFuzzer run of every target: fuzz/run.sh SECONDS. The recordset
# target runs every operation unless ROWVANE_FUZZ_AVOID names some (see
# fuzz/recordset_ops.cpp).
fuzz() {
  ROWVANE_FUZZ_BUILD=${ROWVANE_FUZZ_BUILD:-$BUILD_ROOT/fuzz} fuzz/run.sh 20
}

# Leak and memory-error run under valgrind of the release build.
valgrind_run() { tests/valgrind.sh "$ROWVANE_RELEASE_BUILD"; }

# Each benchmark once, briefly, to show it still runs; the import and export
# one also checks that the tool's export equals the plain ODBC program's.
bench_smoke() {
  bench/run.sh --smoke "$ROWVANE_RELEASE_BUILD"
  bench/import_export.sh --smoke "$ROWVANE_RELEASE_BUILD"
}

# ---- summary -----------------------------------------------------------------

# psqlodbc writes a small communication log per process into /tmp.
remove_driver_logs() {
  rm -f /tmp/psqlodbc_test_*.log /tmp/psqlodbc_rowvane*.log /tmp/psqlodbc_bench_*.log \
    /tmp/psqlodbc_fuzz_*.log 2>/dev/null || true
}

summary() {
  local i name failed=0
  banner summary
  for i in "${!ORDER[@]}"; do
    name=${ORDER[$i]}
    printf '  %-16s %-8s %5ss\n' "$name" "${STATUS[$name]}" "${SECONDS_OF[$i]}"
    [ "${STATUS[$name]}" = FAILED ] && failed=1
  done
  printf 'tests: %d passed, %d failed, %d skipped\n' "$TESTS_PASSED" "$TESTS_FAILED" "$TESTS_SKIPPED"
  return "$failed"
}

finish() {
  local rc=$?
  if [ -n "$STAGE_PID" ]; then
    kill -TERM -- "-$STAGE_PID" 2>/dev/null || true
  fi
  stop_server tests/pg.sh PG_STARTED
  stop_server tests/mariadb.sh MARIADB_STARTED
  stop_clusters
  remove_driver_logs
  exit "$rc"
}

main() {
  trap finish EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP

  stage deps install_deps
  stage build-release build_release deps
  stage build-asan build_asan deps
  if [ "${STATUS[build-release]}" = ok ] || [ "${STATUS[build-asan]}" = ok ]; then
    start_server pg tests/pg.sh PG_STARTED
    start_server mariadb tests/mariadb.sh MARIADB_STARTED
  fi
  stage tests-release tests_release build-release
  count_results "$ROWVANE_RELEASE_BUILD/ctest-junit.xml"
  print_totals "$ROWVANE_RELEASE_BUILD"
  start_setup galera tests/galera.sh GALERA_STARTED
  start_setup pg-cluster tests/pg-cluster.sh PGCLUSTER_STARTED
  stage tests-cluster tests_cluster build-release
  count_results "$ROWVANE_RELEASE_BUILD/ctest-cluster-junit.xml"
  stop_clusters
  stage tests-asan tests_asan build-asan
  count_results "$ROWVANE_ASAN_BUILD/ctest-junit.xml"
  stage tsan tsan deps
  count_results "$ROWVANE_TSAN_BUILD/ctest-junit.xml"
  stage example example build-release
  stage fuzz fuzz
  stage valgrind valgrind_run build-release
  stage bench bench_smoke build-release
  summary
}

main "$@"
