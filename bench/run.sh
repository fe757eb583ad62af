#!/usr/bin/env bash
# Runs every benchmark case, each in a process of its own (so that its peak
# resident memory is its own), and prints one table.
#
#   bench/run.sh [BUILD_DIR]                 1,000,000 rows on SQLite (with and without
#                                            StepAPI=1), 100,000 rows on PostgreSQL and
#                                            on MariaDB; then each case against its baseline by turns
#   bench/run.sh --instructions [BUILD_DIR]  every case under callgrind at 20,000 rows on
#                                            SQLite and PostgreSQL (the client's share):
#                                            instructions per row and their ratio
#   bench/run.sh --smoke [BUILD_DIR]         a few hundred rows of every case and one pair;
#                                            fails when a case fails or the checksums disagree
#
# BUILD_DIR defaults to build/release. PostgreSQL is the server of ROWVANE_TEST_PG
# when set, else a throwaway one started with tests/pg.sh; MariaDB likewise the
# server of ROWVANE_TEST_MARIADB, else one of tests/mariadb.sh.
#
# Environment:
#   ROWVANE_BENCH_SQLITE_ROWS, ROWVANE_BENCH_PG_ROWS, ROWVANE_BENCH_MARIADB_ROWS,
#   ROWVANE_BENCH_SMALL_ROWS
#                        table sizes (defaults 1000000, 100000, 100000, and 100000
#                        for the memory comparison)
#   ROWVANE_BENCH_PASSES timed passes per case and process (default 2)
#   ROWVANE_BENCH_PG_PASSES the same for the reads on PostgreSQL and MariaDB, whose
#                        passes are short (default 10)
#   ROWVANE_BENCH_ROUNDS rounds over all cases, one process per case each, so that
#                        a noisy moment hits the cases alike; the fastest counts
#                        (default 3)
#   ROWVANE_BENCH_PAIRS  interleaved pairs of each case with its baseline, in one
#                        process; the median of their ratios is shown (default 5)
#   ROWVANE_BENCH_CASES  comma-separated cases to run (default all)
#   ROWVANE_BENCH_NO_PG=1 leave PostgreSQL out
#   ROWVANE_BENCH_NO_MARIADB=1 leave MariaDB out
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MODE=full
BUILD=
for arg in "$@"; do
  case "$arg" in
    --smoke) MODE=smoke ;;
    --instructions) MODE=instructions ;;
    -h|--help) sed -n '2,32p' "${BASH_SOURCE[0]}"; exit 0 ;;
    -*) echo "run.sh: unknown option $arg" >&2; exit 2 ;;
    *) BUILD=$arg ;;
  esac
done
BUILD=${BUILD:-$ROOT/build/release}
BIN=$BUILD/bench/bench_rowvane

log() { printf 'bench: %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

[ -x "$BIN" ] || die "no benchmark binary at $BIN (build with -DROWVANE_BENCH=ON)"

case "$MODE" in
  full)
    SQLITE_ROWS=${ROWVANE_BENCH_SQLITE_ROWS:-1000000}
    PG_ROWS=${ROWVANE_BENCH_PG_ROWS:-100000}
    MARIADB_ROWS=${ROWVANE_BENCH_MARIADB_ROWS:-100000}
    SMALL_ROWS=${ROWVANE_BENCH_SMALL_ROWS:-100000}
    PASSES=${ROWVANE_BENCH_PASSES:-2}
    PG_PASSES=${ROWVANE_BENCH_PG_PASSES:-10}
    ROUNDS=${ROWVANE_BENCH_ROUNDS:-3}
    PAIRS=${ROWVANE_BENCH_PAIRS:-5}
    ;;
  smoke)
    SQLITE_ROWS=300 PG_ROWS=300 MARIADB_ROWS=300 SMALL_ROWS=0 PASSES=1 PG_PASSES=1 ROUNDS=1 PAIRS=1 EXTRA=--verify
    ;;
  instructions)
    command -v valgrind >/dev/null || die "valgrind is not installed"
    SQLITE_ROWS=20000 PG_ROWS=20000 MARIADB_ROWS=0 SMALL_ROWS=0 PASSES=1 PG_PASSES=1 ROUNDS=1 PAIRS=0
    ;;
esac

SHM=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && SHM=/dev/shm
WORK=$(mktemp -d "$SHM/rowvane-bench.XXXXXX")
RESULTS=$WORK/results
PAIR_RESULTS=$WORK/pairs
: >"$RESULTS"
: >"$PAIR_RESULTS"
PG_OURS=0
MARIADB_OURS=0
FAILED=0

cleanup() {
  if [ "$PG_OURS" -eq 1 ]; then
    "$ROOT/tests/pg.sh" stop || true
  fi
  if [ "$MARIADB_OURS" -eq 1 ]; then
    "$ROOT/tests/mariadb.sh" stop || true
  fi
  rm -rf "$WORK"
  # psqlodbc leaves a small communication log per process.
  rm -f /tmp/psqlodbc_bench_rowvane_*.log 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

mapfile -t CASE_LINES < <("$BIN" --list)
declare -A BASELINE=() KIND=()
CASES=()
for line in "${CASE_LINES[@]}"; do
  read -r name base kind <<<"$line"
  if [ -n "${ROWVANE_BENCH_CASES:-}" ] && [[ ",$ROWVANE_BENCH_CASES," != *",$name,"* ]]; then
    continue
  fi
  CASES+=("$name")
  BASELINE[$name]=$base
  KIND[$name]=$kind
done
[ ${#CASES[@]} -gt 0 ] || die "no cases selected"

is_fetch() { [ "${KIND[$1]}" = read ]; }

# bench ARGS... : one process of the benchmark binary; its stderr is kept for failures.
bench() {
  local err=$WORK/stderr
  if ! "$BIN" "$@" 2>"$err"; then
    tail -n 20 "$err" >&2
    return 1
  fi
}

# run_case GROUP CASE ARGS... : appends "GROUP result-fields" to the results.
run_case() {
  local group=$1 name=$2 out
  shift 2
  log "$group $name"
  if out=$(bench "$@" --case="$name" --passes="$PASSES" ${EXTRA:-}); then
    printf '%s %s\n' "$group" "$out" >>"$RESULTS"
  else
    log "$group $name FAILED"
    FAILED=1
  fi
}

# run_pairs GROUP ARGS... : every selected case that has a baseline of its own,
# by turns with that baseline; appends "GROUP pairs-fields" to $PAIR_RESULTS.
run_pairs() {
  local group=$1 name out
  shift
  [ "$PAIRS" -gt 0 ] || return 0
  for name in "${CASES[@]}"; do
    [ "${BASELINE[$name]}" != "$name" ] || continue
    log "$group $name by turns with ${BASELINE[$name]}"
    if out=$(bench "$@" --case="$name" --pairs="$PAIRS"); then
      printf '%s %s\n' "$group" "$out" >>"$PAIR_RESULTS"
    else
      log "$group $name pairs FAILED"
      FAILED=1
    fi
  done
}

# Peak RSS of a fetch case on the small table, for the memory comparison.
run_small() {
  local group=$1 name=$2 out
  shift 2
  if out=$(bench "$@" --case="$name" --passes=1); then
    printf '%s %s\n' "$group" "$out" >>"$WORK/small"
  else
    FAILED=1
  fi
}

sqlite_runs() {
  local db=$WORK/bench.db small=$WORK/bench-small.db step group
  log "making SQLite table of $SQLITE_ROWS rows"
  bench --engine=sqlite --db="$db" --rows="$SQLITE_ROWS" --make-table || die "could not make the SQLite table"
  if [ "$SMALL_ROWS" -gt 0 ]; then
    bench --engine=sqlite --db="$small" --rows="$SMALL_ROWS" --make-table || die "could not make the small table"
  fi
  for step in "" --step-api; do
    group=sqlite${step:+/StepAPI=1}
    for name in "${CASES[@]}"; do
      if [ "$SMALL_ROWS" -gt 0 ] && is_fetch "$name"; then
        run_small "$group" "$name" --engine=sqlite --db="$small" --rows="$SMALL_ROWS" $step
      fi
    done
    for ((round = 1; round <= ROUNDS; round++)); do
      for name in "${CASES[@]}"; do
        run_case "$group" "$name" --engine=sqlite --db="$db" --rows="$SQLITE_ROWS" $step
      done
    done
    run_pairs "$group" --engine=sqlite --db="$db" --rows="$SQLITE_ROWS" $step
  done
}

start_pg() {
  [ "${ROWVANE_BENCH_NO_PG:-0}" = 1 ] && return 1
  [ -n "${ROWVANE_TEST_PG:-}" ] && return 0
  local out
  out=$("$ROOT/tests/pg.sh" start) || return 1
  eval "$out"
  PG_OURS=1
}

# Starts or finds the server and fills its table; false, with FAILED set unless
# PostgreSQL was left out on purpose, when there is none.
pg_table() {
  if ! start_pg; then
    if [ "${ROWVANE_BENCH_NO_PG:-0}" != 1 ]; then
      log "no PostgreSQL server: its cases are missing"
      FAILED=1
    fi
    return 1
  fi
  log "making PostgreSQL table of $PG_ROWS rows"
  bench --engine=pg --rows="$PG_ROWS" --make-table || { log "could not make the PostgreSQL table"; FAILED=1; return 1; }
}

pg_runs() {
  pg_table || return 0
  for ((round = 1; round <= ROUNDS; round++)); do
    for name in "${CASES[@]}"; do
      if is_fetch "$name"; then
        PASSES=$PG_PASSES run_case pg "$name" --engine=pg --rows="$PG_ROWS"
      else
        run_case pg "$name" --engine=pg --rows="$PG_ROWS"
      fi
    done
  done
  run_pairs pg --engine=pg --rows="$PG_ROWS"
}

start_mariadb() {
  [ "${ROWVANE_BENCH_NO_MARIADB:-0}" = 1 ] && return 1
  [ -n "${ROWVANE_TEST_MARIADB:-}" ] && return 0
  local out
  out=$("$ROOT/tests/mariadb.sh" start) || return 1
  eval "$out"
  MARIADB_OURS=1
}

# The driver reads every result whole at execution: the peak RSS of the
# reads grows with the rows.
mariadb_runs() {
  if ! start_mariadb; then
    if [ "${ROWVANE_BENCH_NO_MARIADB:-0}" != 1 ]; then
      log "no MariaDB server: its cases are missing"
      FAILED=1
    fi
    return 0
  fi
  log "making MariaDB table of $MARIADB_ROWS rows"
  bench --engine=mariadb --rows="$MARIADB_ROWS" --make-table || { log "could not make the MariaDB table"; FAILED=1; return 0; }
  for ((round = 1; round <= ROUNDS; round++)); do
    for name in "${CASES[@]}"; do
      if is_fetch "$name"; then
        PASSES=$PG_PASSES run_case mariadb "$name" --engine=mariadb --rows="$MARIADB_ROWS"
      else
        run_case mariadb "$name" --engine=mariadb --rows="$MARIADB_ROWS"
      fi
    done
  done
  run_pairs mariadb --engine=mariadb --rows="$MARIADB_ROWS"
}

# Lines of $RESULTS: group, then the binary's fields: "result" engine case rows
# seconds rss_kb allocs_per_row checksum; in --instructions mode one more field,
# the instructions of the pass.
baselines() {
  local name
  for name in "${CASES[@]}"; do printf '%s=%s,' "$name" "${BASELINE[$name]}"; done
}

kinds() {
  local name
  for name in "${CASES[@]}"; do printf '%s=%s,' "$name" "${KIND[$name]}"; done
}

# Fails when two cases of one kind (reads, inserts, updates, deletes) over the same number of rows
# disagree on their checksum, in any group.
check_checksums() {
  awk -v kinds="$(kinds)" '
    BEGIN { n = split(kinds, b, ","); for (i = 1; i <= n; i++) { split(b[i], kv, "="); kind[kv[1]] = kv[2] } }
    {
      key = kind[$4] " " $5
      if (!(key in sum)) { sum[key] = $9; who[key] = $1 "/" $4; next }
      if (sum[key] != $9) {
        printf "bench: checksum of %s/%s (%s) differs from %s (%s)\n", $1, $4, $9, who[key], sum[key] > "/dev/stderr"
        bad = 1
      }
    }
    END { exit bad }' "$RESULTS"
}

print_table() {
  awk -v bases="$(baselines)" -v small="$WORK/small" -v small_rows="$SMALL_ROWS" -v pairs="$PAIR_RESULTS" '
    function commas(x,   s, r) {
      s = sprintf("%d", x + 0.5); r = ""
      while (length(s) > 3) { r = "," substr(s, length(s) - 2) r; s = substr(s, 1, length(s) - 3) }
      return s r
    }
    BEGIN {
      n = split(bases, b, ","); for (i = 1; i <= n; i++) { split(b[i], kv, "="); base[kv[1]] = kv[2] }
      while ((getline line < small) > 0) { split(line, f, " "); rss_small[f[1] " " f[4]] = f[7] }
      while ((getline line < pairs) > 0) { split(line, f, " "); median[f[1] " " f[4]] = f[6]; npairs = f[7] }
    }
    # A case run in several rounds: its fastest time, its highest peak.
    {
      k = $1 " " $4
      if (k in secs) {
        if ($6 < secs[k]) secs[k] = $6
        if ($7 > rss[k]) rss[k] = $7
        next
      }
      order[++m] = k; grp[k] = $1; name[k] = $4; rows[k] = $5
      secs[k] = $6; rss[k] = $7; allocs[k] = $8
    }
    END {
      printf "%-17s %-16s %9s %12s %8s %7s %7s %9s %9s %10s %10s\n", "engine", "case", "rows", "rows/s", "us/row", \
        "ratio", "pairs", "peak RSS", "RSS vs", "allocs", "allocs vs"
      printf "%-17s %-16s %9s %12s %8s %7s %7s %9s %9s %10s %10s\n", "", "", "", "", "", "fastest", "median", "MB", \
        (small_rows > 0 ? commas(small_rows) " rows" : ""), "per row", "baseline"
      for (i = 1; i <= m; i++) {
        k = order[i]; bk = grp[k] " " base[name[k]]
        ratio = (bk in secs) ? sprintf("%.3f", secs[k] / secs[bk]) : "-"
        med = (k in median) ? sprintf("%.3f", median[k]) : "-"
        extra = (bk in allocs) ? sprintf("%+.3f", allocs[k] - allocs[bk]) : "-"
        mem = (k in rss_small) ? sprintf("%.3f", rss[k] / rss_small[k]) : "-"
        printf "%-17s %-16s %9s %12s %8.3f %7s %7s %9.1f %9s %10.3f %10s\n", grp[k], name[k], commas(rows[k]), \
          commas(rows[k] / secs[k]), 1e6 * secs[k] / rows[k], ratio, med, rss[k] / 1024, mem, allocs[k], extra
      }
      print ""
      print "ratio: time per row over the baseline of the same engine (plain_fetch for most reads,"
      print "plain_param for rowvane_param, plain_insert for inserts, plain_update and plain_delete for"
      print "Edit and Delete), fastest pass over fastest pass; a rowvane_edit_colsN row is one column set,"
      print "so its figures per row are the cost of an edit per column;"
      print "pairs: the median over " npairs " pairs of the case'"'"'s time over its baseline'"'"'s, the two run by"
      print "turns in one process; RSS vs: peak RSS over that of the same case on the small table; allocs per row:"
      print "heap allocations per row or execution after the first, allocs vs baseline: the difference."
      for (i = 1; i <= m; i++) {
        k = order[i]
        if (name[k] != "rowvane_tabbed" || !((grp[k] " rowvane_fetch") in secs)) continue
        fr = secs[grp[k] " rowvane_fetch"] / rows[k]; t = secs[k] / rows[k] - fr
        printf "%s: CTabbedString per row %.3f us, the fetch per row %.3f us (%.2f of it)\n", grp[k], 1e6 * t, 1e6 * fr, t / fr
      }
    }' "$RESULTS"
}

print_instructions() {
  awk -v bases="$(baselines)" '
    BEGIN { n = split(bases, b, ","); for (i = 1; i <= n; i++) { split(b[i], kv, "="); base[kv[1]] = kv[2] } }
    { k = $1 " " $4; order[++m] = k; grp[k] = $1; name[k] = $4; rows[k] = $5; ir[k] = $10 }
    END {
      printf "%-17s %-16s %9s %14s %8s\n", "engine", "case", "rows", "instr/row", "ratio"
      for (i = 1; i <= m; i++) {
        k = order[i]; bk = grp[k] " " base[name[k]]
        ratio = (bk in ir) ? sprintf("%.3f", ir[k] / ir[bk]) : "-"
        printf "%-17s %-16s %9d %14.1f %8s\n", grp[k], name[k], rows[k], ir[k] / rows[k], ratio
      }
      print ""
      print "instructions of one whole pass (execute, fetch every row, close; or every execution and"
      print "the commit) divided by the rows (rowvane_edit_colsN: by the column values set, the cost of"
      print "an edit per column); ratio over the baseline of the same engine. On PostgreSQL"
      print "only the client process counts."
      for (i = 1; i <= m; i++) {
        k = order[i]; fk = grp[k] " rowvane_fetch"
        if (name[k] != "rowvane_tabbed" || !(fk in ir)) continue
        fr = ir[fk] / rows[fk]; t = ir[k] / rows[k] - fr
        printf "%s: CTabbedString per row %.0f instructions, the fetch per row %.0f (%.2f of it)\n", grp[k], t, fr, t / fr
      }
    }' "$RESULTS"
}

# One case under callgrind, instrumented only during its pass.
run_callgrind() {
  local group=$1 name=$2 out file ir
  shift 2
  file=$CALLGRIND_DIR/${group//[\/=]/_}.$name.out
  log "$group $name (callgrind)"
  if out=$(bench_under_callgrind "$file" "$@" --case="$name" --passes=1 --callgrind); then
    ir=$(awk '/^totals:/ { print $2 }' "$file")
    printf '%s %s %s\n' "$group" "$out" "${ir:-0}" >>"$RESULTS"
  else
    log "$group $name FAILED"
    FAILED=1
  fi
}

bench_under_callgrind() {
  local file=$1 err=$WORK/stderr
  shift
  if ! valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$file" "$BIN" "$@" 2>"$err"; then
    tail -n 20 "$err" >&2
    return 1
  fi
}

instruction_runs() {
  local db=$WORK/bench.db step group name
  CALLGRIND_DIR=$BUILD/bench/callgrind
  mkdir -p "$CALLGRIND_DIR"
  bench --engine=sqlite --db="$db" --rows="$SQLITE_ROWS" --make-table || die "could not make the SQLite table"
  for step in "" --step-api; do
    group=sqlite${step:+/StepAPI=1}
    for name in "${CASES[@]}"; do
      run_callgrind "$group" "$name" --engine=sqlite --db="$db" --rows="$SQLITE_ROWS" $step
    done
  done
  # The client's instructions only: the server works in processes of its own.
  pg_table || return 0
  for name in "${CASES[@]}"; do
    run_callgrind pg "$name" --engine=pg --rows="$PG_ROWS"
  done
}

main() {
  if [ "$MODE" = instructions ]; then
    instruction_runs
    print_instructions
    log "callgrind files: $CALLGRIND_DIR (callgrind_annotate FILE)"
  else
    sqlite_runs
    pg_runs
    mariadb_runs
    print_table
  fi
  if ! check_checksums; then
    FAILED=1
  elif [ -s "$RESULTS" ]; then
    log "checksums agree"
  fi
  [ "$FAILED" -eq 0 ] || die "some cases failed"
}

main
