#!/usr/bin/env bash
# A throwaway PostgreSQL server on 127.0.0.1 for the test suite.
#
#   eval "$(tests/pg.sh start)"   start a fresh server; prints export lines
#   tests/pg.sh env               print the export lines again
#   tests/pg.sh halt              stop the server at once (pg_ctl -m immediate), keep its data
#   tests/pg.sh resume            start the halted server again on the same port
#   tests/pg.sh restart           halt, then resume
#   tests/pg.sh stop              stop the server and remove its folder
#
# Every command but start and env acts on the server of ROWVANE_PG_DIR
# (exported by start) and on no other; env prints the exports of the last
# start, found through the pointer file /tmp/rowvane-pg.current when
# ROWVANE_PG_DIR is unset.
#
# Exported by start:
#   ROWVANE_TEST_PG     ODBC connection string for role and database "rowvane"
#   ROWVANE_PG_DIR      the server's temporary folder (data, socket, log)
#   ROWVANE_PG_DATA     data directory
#   ROWVANE_PG_BIN      folder of pg_ctl, psql, ...
#   ROWVANE_PG_PORT     TCP port on 127.0.0.1
#   ROWVANE_PG_SCRIPT   this script, for halt/resume/restart from a test
# The role "rowvane" is no superuser and its password is random for each start.
set -euo pipefail

NAME=pg.sh
DIR_VAR=ROWVANE_PG_DIR
POINTER=/tmp/rowvane-pg.current
# Below the kernel's range of ephemeral ports (32768 and up), which the
# client end of a connection may take between the port search and the bind.
FIRST_PORT=${ROWVANE_PG_FIRST_PORT:-25432}
BIND_FAILED='could not bind\|address already in use\|lock file'
SCRIPT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
# shellcheck source=tests/server-lib.sh
. "$(dirname "$SCRIPT")/server-lib.sh"

cd /tmp
trap 'exit 1' INT TERM HUP

load_state() {
  DIR=$(own_dir)
  # shellcheck disable=SC1091
  . "$DIR/state"
}

write_config() {
  pg_config "$DATA" 100 </dev/null
  printf 'port = %s\n' "$PORT" >>"$DATA/postgresql.conf"
}

server_start() {
  if [ -f "$DIR/server.log" ]; then : >"$DIR/server.log"; fi
  as_owner "$BIN/pg_ctl" -D "$DATA" -l "$DIR/server.log" -w -t 30 -o "-p $PORT" start >/dev/null
}

show_log() { tail -n 20 "$DIR/server.log" >&2; }

create_role_and_database() {
  PGPASSWORD=$ADMIN_SECRET "$BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$DIR" -p "$PORT" \
    -U postgres -d postgres >/dev/null <<EOF
CREATE ROLE rowvane LOGIN PASSWORD '$SECRET';
CREATE DATABASE rowvane OWNER rowvane;
EOF
}

check_login() {
  [ "$(pg_login "$PORT" rowvane)" = rowvane ] || die "login as rowvane over TCP failed"
}

# Leaves nothing behind when start fails half-way.
abandon_start() {
  as_owner "$BIN/pg_ctl" -D "$DATA" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$DIR"
}

cmd_start() {
  BIN=$(pg_bin)
  DIR=$(mktemp -d /tmp/rowvane-pg.XXXXXX)
  trap abandon_start EXIT
  DATA=$DIR/data
  SECRET=$(random_secret)
  ADMIN_SECRET=$(random_secret)
  PORT=$FIRST_PORT
  prepare_dir postgres
  pg_init "$DATA"
  write_config
  start_on_free_port
  create_role_and_database
  check_login

  {
    printf 'export ROWVANE_TEST_PG=%q\n' \
      "Driver=PostgreSQL ANSI;Server=127.0.0.1;Port=$PORT;Database=rowvane;Uid=rowvane;Pwd=$SECRET"
    printf 'export ROWVANE_PG_DIR=%q\n' "$DIR"
    printf 'export ROWVANE_PG_DATA=%q\n' "$DATA"
    printf 'export ROWVANE_PG_BIN=%q\n' "$BIN"
    printf 'export ROWVANE_PG_PORT=%q\n' "$PORT"
  } | publish_state
  trap - EXIT
}

server_running() {
  as_owner "$BIN/pg_ctl" -D "$ROWVANE_PG_DATA" status >/dev/null 2>&1
}

cmd_halt() {
  load_state
  BIN=$ROWVANE_PG_BIN
  server_running || return 0
  as_owner "$BIN/pg_ctl" -D "$ROWVANE_PG_DATA" -m immediate -w stop >/dev/null
}

cmd_resume() {
  load_state
  BIN=$ROWVANE_PG_BIN DATA=$ROWVANE_PG_DATA PORT=$ROWVANE_PG_PORT
  server_running && return 0
  server_start || die "server did not start again; log: $DIR/server.log"
}

cmd_stop() {
  load_state
  BIN=$ROWVANE_PG_BIN
  if server_running; then pg_stop "$ROWVANE_PG_DATA"; fi
  forget_dir
}

case "${1:-}" in
  start) cmd_start ;;
  env) DIR=$(last_dir); print_env ;;
  halt) cmd_halt ;;
  resume) cmd_resume ;;
  restart) cmd_halt; cmd_resume ;;
  stop) cmd_stop ;;
  *) die "usage: $0 start|env|halt|resume|restart|stop" ;;
esac
