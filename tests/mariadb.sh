#!/usr/bin/env bash
# A throwaway MariaDB server on 127.0.0.1 for the test suite.
#
#   eval "$(tests/mariadb.sh start)"   start a fresh server; prints export lines
#   tests/mariadb.sh env               print the export lines again
#   tests/mariadb.sh halt              kill the server at once (SIGKILL), keep its data
#   tests/mariadb.sh resume            start the halted server again on the same port
#   tests/mariadb.sh restart           halt, then resume
#   tests/mariadb.sh stop              stop the server and remove its folder
#
# Every command but start and env acts on the server of ROWVANE_MARIADB_DIR
# (exported by start) and on no other; env prints the exports of the last
# start, found through the pointer file /tmp/rowvane-mariadb.current when
# ROWVANE_MARIADB_DIR is unset.
#
# Exported by start:
#   ROWVANE_TEST_MARIADB    ODBC connection string for user and database "rowvane"
#   ROWVANE_MARIADB_DIR     the server's temporary folder (data, socket, log)
#   ROWVANE_MARIADB_DATA    data directory
#   ROWVANE_MARIADB_PORT    TCP port on 127.0.0.1
#   ROWVANE_MARIADB_SCRIPT  this script, for halt/resume/restart from a test
# The user "rowvane" has rights on its database only, and its password is
# random for each start. The server's root logs in through the socket only,
# as the system user that runs this script.
set -euo pipefail

NAME=mariadb.sh
DIR_VAR=ROWVANE_MARIADB_DIR
POINTER=/tmp/rowvane-mariadb.current
# Below the kernel's range of ephemeral ports (32768 and up), which the
# client end of a connection may take between the port search and the bind.
FIRST_PORT=${ROWVANE_MARIADB_FIRST_PORT:-23306}
BIND_FAILED='bind on tcp/ip port\|address already in use'
READY_SECONDS=30
SERVER_USER=mysql
SCRIPT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
# shellcheck source=tests/server-lib.sh
. "$(dirname "$SCRIPT")/server-lib.sh"

cd /tmp
trap 'exit 1' INT TERM HUP

# Sets DIR, DATA and PORT from the state of this shell's server.
load_state() {
  DIR=$(own_dir)
  # shellcheck disable=SC1091
  . "$DIR/state"
  DATA=$ROWVANE_MARIADB_DATA PORT=$ROWVANE_MARIADB_PORT
}

socket() { echo "$DIR/mariadbd.sock"; }
pid_file() { echo "$DIR/mariadbd.pid"; }

# The options of both the bootstrap and the server; no option file is read.
server_options() {
  local opts=(
    --datadir="$DATA"
    --socket="$(socket)"
    --pid-file="$(pid_file)"
    --log-error="$DIR/server.log"
  )
  mapfile -t -O "${#opts[@]}" opts < <(mariadb_options | sed 's/^/--/')
  if is_root; then opts+=(--user="$SERVER_USER"); fi
  printf '%s\n' "${opts[@]}"
}

server_pid() {
  [ -f "$(pid_file)" ] && cat "$(pid_file)"
}

server_running() {
  local pid
  pid=$(server_pid) || return 1
  alive "$pid"
}

answers() {
  mariadb-admin --no-defaults --socket="$(socket)" --connect-timeout=2 ping >/dev/null 2>&1
}

# Waits until the server answers on its socket, or gives up when it exits
# or takes longer than READY_SECONDS.
wait_ready() {
  local pid=$1 deadline=$((SECONDS + READY_SECONDS))
  while [ "$SECONDS" -lt "$deadline" ]; do
    alive "$pid" || return 1
    if [ -S "$(socket)" ] && answers; then return 0; fi
    sleep 0.1
  done
  log "server not ready after ${READY_SECONDS}s"
  kill -KILL "$pid" 2>/dev/null || true
  return 1
}

# Makes a file in DIR that the server writes.
server_file() {
  : >"$1"
  if is_root; then chown "$SERVER_USER": "$1"; fi
}

# Starts the server in the background on PORT, its output in the log.
server_start() {
  local opts pid
  mapfile -t opts < <(server_options)
  server_file "$DIR/server.log"
  rm -f "$(pid_file)"
  mariadbd --no-defaults "${opts[@]}" --bind-address=127.0.0.1 --port="$PORT" \
    </dev/null >>"$DIR/server.log" 2>&1 &
  pid=$!
  wait_ready "$pid"
}

show_log() { tail -n 20 "$DIR/server.log" >&2; }

install_data() {
  local opts
  mapfile -t opts < <(server_options)
  server_file "$DIR/server.log"
  mariadb_install --no-defaults "${opts[@]}"
}

check_login() {
  local got
  got=$(MYSQL_PWD=$SECRET mariadb --no-defaults -h 127.0.0.1 -P "$PORT" -u rowvane -D rowvane \
    -N -B -e 'SELECT CURRENT_USER()' </dev/null)
  [ "$got" = "rowvane@127.0.0.1" ] || die "login as rowvane over TCP failed"
}

kill_server() {
  local pid
  pid=$(server_pid) || return 0
  kill_pid "$pid"
}

# Leaves nothing behind when start fails half-way.
abandon_start() {
  kill_server
  rm -rf "$DIR"
}

cmd_start() {
  find_mariadbd
  DIR=$(mktemp -d /tmp/rowvane-mariadb.XXXXXX)
  trap abandon_start EXIT
  DATA=$DIR/data
  SECRET=$(random_secret)
  PORT=$FIRST_PORT
  prepare_dir "$SERVER_USER"
  install_data
  start_on_free_port
  check_login

  {
    printf 'export ROWVANE_TEST_MARIADB=%q\n' \
      "Driver=MariaDB Unicode;Server=127.0.0.1;Port=$PORT;Database=rowvane;Uid=rowvane;Pwd=$SECRET"
    printf 'export ROWVANE_MARIADB_DIR=%q\n' "$DIR"
    printf 'export ROWVANE_MARIADB_DATA=%q\n' "$DATA"
    printf 'export ROWVANE_MARIADB_PORT=%q\n' "$PORT"
  } | publish_state
  trap - EXIT
}

cmd_halt() {
  load_state
  kill_server
}

cmd_resume() {
  load_state
  server_running && return 0
  server_start || { show_log; die "server did not start again; log: $DIR/server.log"; }
}

shutdown_server() {
  local pid
  pid=$(server_pid) || return 0
  shutdown_pid "$pid"
}

cmd_stop() {
  load_state
  shutdown_server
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
