#!/usr/bin/env bash
# Bulk import and export with the rowvane tool, against sqlite3, psql and
# the plain ODBC floor (bench_plain_io), on SQLite and PostgreSQL; prints
# one table. Each case is one process, timed whole (start, connect, work),
# in several rounds; the fastest round counts.
#
#   bench/import_export.sh [BUILD_DIR]           200,000 rows in, 1,000,000 rows out
#   bench/import_export.sh --smoke [BUILD_DIR]   a few thousand rows, one round; fails
#                                                when a case fails or outputs disagree
#
# BUILD_DIR defaults to build/release (it needs tools/rowvane and
# bench/bench_plain_io). sqlite3 and psql are installed from Debian when
# missing. PostgreSQL is the server of ROWVANE_TEST_PG when set, else a
# throwaway one started with tests/pg.sh.
#
# Environment:
#   ROWVANE_IO_IMPORT_ROWS  rows imported (default 200000)
#   ROWVANE_IO_EXPORT_ROWS  rows exported (default 1000000)
#   ROWVANE_IO_ROUNDS       rounds over all cases (default 3)
#   ROWVANE_IO_NO_PG=1      leave PostgreSQL out
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MODE=full
BUILD=
for arg in "$@"; do
  case "$arg" in
    --smoke) MODE=smoke ;;
    -h|--help) sed -n '2,20p' "${BASH_SOURCE[0]}"; exit 0 ;;
    -*) echo "import_export.sh: unknown option $arg" >&2; exit 2 ;;
    *) BUILD=$arg ;;
  esac
done
BUILD=${BUILD:-$ROOT/build/release}
TOOL=$BUILD/tools/rowvane
PLAIN=$BUILD/bench/bench_plain_io

if [ "$MODE" = smoke ]; then
  IMPORT_ROWS=3000 EXPORT_ROWS=10000 ROUNDS=1
else
  IMPORT_ROWS=${ROWVANE_IO_IMPORT_ROWS:-200000}
  EXPORT_ROWS=${ROWVANE_IO_EXPORT_ROWS:-1000000}
  ROUNDS=${ROWVANE_IO_ROUNDS:-3}
fi

log() { printf 'import_export: %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

[ -x "$TOOL" ] || die "no tool at $TOOL"
[ -x "$PLAIN" ] || die "no bench_plain_io at $PLAIN (build with -DROWVANE_BENCH=ON)"

install_missing() {
  local packages=()
  command -v sqlite3 >/dev/null || packages+=(sqlite3)
  command -v psql >/dev/null || packages+=(postgresql-client)
  [ ${#packages[@]} -eq 0 ] && return 0
  log "installing ${packages[*]}"
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${packages[@]}" >/dev/null
}
install_missing

SHM=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && SHM=/dev/shm
WORK=$(mktemp -d "$SHM/rowvane-io.XXXXXX")
PG_OURS=0
FAILED=0

cleanup() {
  if [ "$PG_OURS" -eq 1 ]; then
    "$ROOT/tests/pg.sh" stop || true
  fi
  rm -rf "$WORK"
  rm -f /tmp/psqlodbc_*rowvane*.log 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

PG=0
if [ "${ROWVANE_IO_NO_PG:-0}" != 1 ]; then
  if [ -z "${ROWVANE_TEST_PG:-}" ]; then
    eval "$("$ROOT/tests/pg.sh" start)"
    PG_OURS=1
  fi
  PG=1
fi

# ---- data ---------------------------------------------------------------------

# The rows of bench_plain_io's MakeRow, as CSV: NULL as an empty field.
make_csv() {
  awk -v n="$1" 'BEGIN {
    for (i = 1; i <= n; i++) {
      secs = i * 37
      printf "%d,%.17g,row-%d-%d,2020-01-%02d %02d:%02d:%02d,%d,%s\n", i, i * 0.25, i, (i * 7919) % 100003,
        1 + int(secs / 86400) % 28, int(secs / 3600) % 24, int(secs / 60) % 60, secs % 60, i % 1000,
        (i % 7 == 0) ? "" : i
    }
  }'
}
CSV=$WORK/in.csv
make_csv "$IMPORT_ROWS" >"$CSV"

SQLITE_DB=$WORK/io.db
SQLITE_CONNECT="Driver=SQLite3;Database=$SQLITE_DB;StepAPI=1"
COLUMNS_SQLITE="id INTEGER, d DOUBLE, s VARCHAR(40), t TIMESTAMP, n SMALLINT, z INTEGER"
COLUMNS_PG="id INTEGER, d DOUBLE PRECISION, s VARCHAR(40), t TIMESTAMP, n SMALLINT, z INTEGER"
INSERT="INSERT INTO io_in VALUES (?L, ?D, ?C, ?T, ?I, ?L)"
SELECT="SELECT id, d, s, t, n, z FROM io_out"

sqlite3 "$SQLITE_DB" "CREATE TABLE io_out($COLUMNS_SQLITE);
  INSERT INTO io_out WITH RECURSIVE seq(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM seq WHERE x < $EXPORT_ROWS)
  SELECT x, x * 0.5, 'out-' || x || '-' || (x * 7919 % 100003), datetime(946684800 + x * 3613, 'unixepoch'),
         x % 1000, CASE WHEN x % 7 = 0 THEN NULL ELSE x END FROM seq;"

if [ "$PG" -eq 1 ]; then
  # psql's connection from the ODBC string; the password goes by environment only.
  pg_field() { sed -n "s/.*[;]$1=\([^;]*\).*/\1/Ip" <<<";$ROWVANE_TEST_PG"; }
  export PGHOST PGPORT PGDATABASE PGUSER PGPASSWORD
  PGHOST=$(pg_field Server) PGPORT=$(pg_field Port) PGDATABASE=$(pg_field Database)
  PGUSER=$(pg_field Uid) PGPASSWORD=$(pg_field Pwd)
  PG_CONNECT="$ROWVANE_TEST_PG;CommLog=0;Debug=0"
  PG_STREAM="$PG_CONNECT;UseDeclareFetch=1;Fetch=1000"
  psql -qX -v ON_ERROR_STOP=1 -c "SET client_min_messages = warning; DROP TABLE IF EXISTS io_out; CREATE TABLE io_out($COLUMNS_PG);
    INSERT INTO io_out SELECT x, x * 0.5, 'out-' || x || '-' || (x::bigint * 7919 % 100003),
      TIMESTAMP '2000-01-01' + x * INTERVAL '3613 seconds', x % 1000, CASE WHEN x % 7 = 0 THEN NULL ELSE x END
      FROM generate_series(1, $EXPORT_ROWS) AS g(x);" >/dev/null
  psql -qX -c "VACUUM ANALYZE io_out" >/dev/null
fi

# ---- cases --------------------------------------------------------------------

fresh_import_table() {
  if [ "$1" = sqlite ]; then
    sqlite3 "$SQLITE_DB" "DROP TABLE IF EXISTS io_in; CREATE TABLE io_in($COLUMNS_SQLITE);"
  else
    psql -qX -v ON_ERROR_STOP=1 -c "SET client_min_messages = warning; DROP TABLE IF EXISTS io_in; CREATE TABLE io_in($COLUMNS_PG);" >/dev/null
  fi
}

imported_rows() {
  if [ "$1" = sqlite ]; then
    sqlite3 "$SQLITE_DB" "SELECT count(*) FROM io_in"
  else
    psql -qXAt -c "SELECT count(*) FROM io_in"
  fi
}

# The command of case NAME on ENGINE, run by bash -c with its output to OUT.
command_of() {
  local engine=$1 name=$2 connect=$SQLITE_CONNECT
  [ "$engine" = pg ] && connect=$PG_STREAM
  case "$engine:$name" in
    sqlite:sqlite3) echo "sqlite3 -batch '$SQLITE_DB' '.mode csv' '.import $CSV io_in'" ;;
    pg:psql) echo "psql -qX -c '\\copy io_in FROM $CSV WITH (FORMAT csv)'" ;;
    *:plain-arrays) echo "ROWVANE_CONNECT='$connect' '$PLAIN' import-array $IMPORT_ROWS 1000" ;;
    *:plain-values) echo "ROWVANE_CONNECT='$connect' '$PLAIN' import-values $IMPORT_ROWS 1000" ;;
    *:rowvane-import) echo "ROWVANE_CONNECT='$connect' '$TOOL' --format csv --import '$CSV' '$INSERT'" ;;
    sqlite:sqlite3-out) echo "sqlite3 -batch -separator \$'\\t' '$SQLITE_DB' '$SELECT' >\"\$OUT\"" ;;
    pg:psql-out) echo "psql -qX -c '\\copy ($SELECT) TO STDOUT' >\"\$OUT\"" ;;
    *:plain-out-row) echo "ROWVANE_CONNECT='$connect' '$PLAIN' export 1 >\"\$OUT\"" ;;
    *:plain-out-arrays) echo "ROWVANE_CONNECT='$connect' '$PLAIN' export 100 >\"\$OUT\"" ;;
    *:rowvane-out) echo "ROWVANE_CONNECT='$connect' '$TOOL' '$SELECT' >\"\$OUT\"" ;;
    *:rowvane-out-row) echo "ROWVANE_CONNECT='$connect' '$TOOL' --block-rows 1 '$SELECT' >\"\$OUT\"" ;;
  esac
}

IMPORT_CASES=(plain-arrays plain-values rowvane-import)
EXPORT_CASES=(plain-out-row plain-out-arrays rowvane-out rowvane-out-row)
declare -A BEST_SECONDS=() PEAK_KB=() DIGEST=()

# run ENGINE TASK NAME: one timed process; keeps the fastest round.
run() {
  local engine=$1 task=$2 name=$3 key="$1 $2 $3" cmd times seconds kb
  cmd=$(command_of "$engine" "$name")
  [ "$task" = import ] && fresh_import_table "$engine"
  export OUT=$WORK/out
  if ! /usr/bin/time -f '%e %M' -o "$WORK/time" bash -c "$cmd" 2>"$WORK/err"; then
    log "$key FAILED"
    tail -n 5 "$WORK/err" >&2
    FAILED=1
    return
  fi
  read -r seconds kb <"$WORK/time"
  if [ "$task" = import ]; then
    local got
    got=$(imported_rows "$engine")
    if [ "$got" != "$IMPORT_ROWS" ]; then
      log "$key imported $got rows, not $IMPORT_ROWS"
      FAILED=1
    fi
  else
    DIGEST[$key]=$(md5sum <"$OUT" | cut -c1-32)
  fi
  if [ -z "${BEST_SECONDS[$key]:-}" ] || awk -v a="$seconds" -v b="${BEST_SECONDS[$key]}" 'BEGIN { exit !(a < b) }'; then
    BEST_SECONDS[$key]=$seconds
    PEAK_KB[$key]=$kb
  fi
}

ENGINES=(sqlite)
[ "$PG" -eq 1 ] && ENGINES+=(pg)
for round in $(seq 1 "$ROUNDS"); do
  for engine in "${ENGINES[@]}"; do
    native_in=sqlite3 native_out=sqlite3-out
    [ "$engine" = pg ] && native_in=psql native_out=psql-out
    log "round $round: $engine"
    for name in "$native_in" "${IMPORT_CASES[@]}"; do run "$engine" import "$name"; done
    for name in "$native_out" "${EXPORT_CASES[@]}"; do run "$engine" export "$name"; done
  done
done

# The tool's default output is the plain program's, byte for byte.
for engine in "${ENGINES[@]}"; do
  for name in rowvane-out rowvane-out-row; do
    if [ "${DIGEST[$engine export $name]:-x}" != "${DIGEST[$engine export plain-out-arrays]:-y}" ]; then
      log "$engine: the tool's export ($name) differs from the plain program's"
      FAILED=1
    fi
  done
done

# ---- table --------------------------------------------------------------------

# ratio KEY BASE: seconds of KEY over those of BASE.
ratio() {
  local a=${BEST_SECONDS[$1]:-} b=${BEST_SECONDS[$2]:-}
  [ -n "$a" ] && [ -n "$b" ] && awk -v a="$a" -v b="$b" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }' ||
    echo -
}

printf '\n%-7s %-7s %-17s %10s %9s %10s\n' engine task program seconds "vs plain" "peak MiB"
for engine in "${ENGINES[@]}"; do
  native_in=sqlite3 native_out=sqlite3-out
  [ "$engine" = pg ] && native_in=psql native_out=psql-out
  # Import against the faster plain form, export against plain with row arrays.
  best_in=plain-arrays
  if [ -n "${BEST_SECONDS[$engine import plain-values]:-}" ] && [ -n "${BEST_SECONDS[$engine import plain-arrays]:-}" ] &&
    awk -v a="${BEST_SECONDS[$engine import plain-values]}" -v b="${BEST_SECONDS[$engine import plain-arrays]}" \
      'BEGIN { exit !(a < b) }'; then
    best_in=plain-values
  fi
  for name in "$native_in" "${IMPORT_CASES[@]}"; do
    key="$engine import $name"
    printf '%-7s %-7s %-17s %10s %9s %10s\n' "$engine" import "$name" "${BEST_SECONDS[$key]:-FAILED}" \
      "$(ratio "$key" "$engine import $best_in")" "$(( ${PEAK_KB[$key]:-0} / 1024 ))"
  done
  for name in "$native_out" "${EXPORT_CASES[@]}"; do
    key="$engine export $name"
    printf '%-7s %-7s %-17s %10s %9s %10s\n' "$engine" export "$name" "${BEST_SECONDS[$key]:-FAILED}" \
      "$(ratio "$key" "$engine export plain-out-arrays")" "$(( ${PEAK_KB[$key]:-0} / 1024 ))"
  done
done
printf '(%s rows imported from CSV, %s rows exported; fastest of %s round(s); PostgreSQL streams with\n' \
  "$IMPORT_ROWS" "$EXPORT_ROWS" "$ROUNDS"
printf ' UseDeclareFetch=1;Fetch=1000, SQLite with StepAPI=1; import vs the faster plain form, export vs plain-out-arrays)\n'

exit "$FAILED"
