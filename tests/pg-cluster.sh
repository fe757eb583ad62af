#!/usr/bin/env bash
# A throwaway PostgreSQL primary on 127.0.0.1 with one hot standby fed by
# streaming replication, and PgBouncer in front of the primary, for the
# cluster tests.
#
#   eval "$(tests/pg-cluster.sh start)"   start a fresh set; prints export lines
#   tests/pg-cluster.sh env               print the export lines again
#   tests/pg-cluster.sh promote           promote the standby; returns once it takes writes
#   tests/pg-cluster.sh stop              stop everything and remove the folder
#
# Every command but start and env acts on the set of ROWVANE_PGCLUSTER_DIR
# (exported by start) and on no other; env prints the exports of the last
# start, found through the pointer file /tmp/rowvane-pgcluster.current when
# ROWVANE_PGCLUSTER_DIR is unset.
#
# Exported by start:
#   ROWVANE_TEST_PG_PRIMARY              ODBC connection string of the primary, role and database "rowvane"
#   ROWVANE_TEST_PG_STANDBY              the same on the standby
#   ROWVANE_TEST_PGBOUNCER_SESSION       the primary through PgBouncer, session pooling
#   ROWVANE_TEST_PGBOUNCER_TRANSACTION   the primary through PgBouncer, transaction pooling
#   ROWVANE_PGCLUSTER_DIR                the set's temporary folder
#   ROWVANE_PGCLUSTER_PORT               the primary's TCP port; the standby's is the next, PgBouncer's the one after
#   ROWVANE_PGCLUSTER_SCRIPT             this script, for promote from a test
# The role "rowvane" is no superuser; its password, the superuser's and the
# replication role's are random for each start. PgBouncer keeps at least
# two server connections per pool and hands them out in turn
# (server_round_robin), so that consecutive transactions of one client
# meet different server sessions.
set -euo pipefail

NAME=pg-cluster.sh
DIR_VAR=ROWVANE_PGCLUSTER_DIR
POINTER=/tmp/rowvane-pgcluster.current
# Below the kernel's range of ephemeral ports (32768 and up), which the
# client end of a connection may take between the port search and the bind.
FIRST_PORT=${ROWVANE_PGCLUSTER_FIRST_PORT:-25469}
PORT_SPAN=3
BIND_FAILED='could not bind\|address already in use\|lock file'
READY_SECONDS=30
SCRIPT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
# shellcheck source=tests/server-lib.sh
. "$(dirname "$SCRIPT")/server-lib.sh"

cd /tmp
trap 'exit 1' INT TERM HUP

pgbouncer_bin() {
  command -v pgbouncer || { [ -x /usr/sbin/pgbouncer ] && echo /usr/sbin/pgbouncer; } \
    || die "no PgBouncer (package pgbouncer)"
}

load_state() {
  DIR=$(own_dir)
  # shellcheck disable=SC1091
  . "$DIR/state"
  PORT=$ROWVANE_PGCLUSTER_PORT
  BIN=$(pg_bin)
}

primary() { echo "$DIR/primary"; }
standby() { echo "$DIR/standby"; }

# Settings of both servers; the standby's copy comes with the base backup.
write_config() {
  echo 'host  replication replicator 127.0.0.1/32 scram-sha-256' | pg_config "$(primary)" 50
  cat >>"$(primary)/postgresql.conf" <<EOF
wal_level = replica
max_wal_senders = 4
wal_keep_size = 64MB
hot_standby = on
EOF
}

# server_ctl DATA LOG PORT ARGS...: pg_ctl of the server of DATA.
server_ctl() {
  local data=$1 log=$2 port=$3
  shift 3
  as_owner "$BIN/pg_ctl" -D "$data" -l "$log" -w -t "$READY_SECONDS" -o "-p $port" "$@" >/dev/null
}

server_log() { echo "$DIR/$1.log"; }

# Empties (or makes) a log file that the servers' owner writes.
fresh_log() {
  : >"$1"
  if is_root; then chown postgres: "$1"; fi
}

# The primary on PORT; the standby and PgBouncer take the ports after it.
server_start() {
  fresh_log "$(server_log primary)"
  server_ctl "$(primary)" "$(server_log primary)" "$PORT" start \
    || { cp "$(server_log primary)" "$DIR/server.log"; return 1; }
}

show_log() { tail -n 20 "$DIR/server.log" >&2; }

# psql_admin PORT ARGS...: psql as the superuser through the socket.
psql_admin() {
  local port=$1
  shift
  PGPASSWORD=$ADMIN_SECRET "$BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$DIR" -p "$port" -U postgres \
    -d postgres "$@" </dev/null
}

create_roles() {
  psql_admin "$PORT" >/dev/null -c "CREATE ROLE rowvane LOGIN PASSWORD '$SECRET'" \
    -c "CREATE ROLE replicator REPLICATION LOGIN PASSWORD '$REPLICATION_SECRET'" \
    -c "CREATE DATABASE rowvane OWNER rowvane"
}

start_standby() {
  local data
  data=$(standby)
  as_owner env PGPASSWORD="$REPLICATION_SECRET" "$BIN/pg_basebackup" -h 127.0.0.1 -p "$PORT" \
    -U replicator -D "$data" -R -X stream --no-sync -c fast >"$DIR/basebackup.log" 2>&1 \
    || { tail -n 20 "$DIR/basebackup.log" >&2; die "pg_basebackup failed"; }
  fresh_log "$(server_log standby)"
  server_ctl "$data" "$(server_log standby)" $((PORT + 1)) start \
    || { tail -n 20 "$(server_log standby)" >&2; die "standby did not start"; }
}

# The standby streams and answers queries once it is in recovery and a
# WAL receiver is connected.
wait_streaming() {
  local deadline=$((SECONDS + READY_SECONDS)) got
  while [ "$SECONDS" -lt "$deadline" ]; do
    got=$(psql_admin $((PORT + 1)) -A -t -c \
      "SELECT pg_is_in_recovery() AND EXISTS (SELECT FROM pg_stat_wal_receiver WHERE status = 'streaming')" \
      2>/dev/null) || got=
    [ "$got" = t ] && return 0
    sleep 0.2
  done
  die "standby not streaming after ${READY_SECONDS}s"
}

# PgBouncer keeps the role's SCRAM secret, as the primary stores it, not
# its password: with it, it checks the client and logs in to the server.
write_pgbouncer_config() {
  local mode verifier
  verifier=$(psql_admin "$PORT" -A -t -c "SELECT rolpassword FROM pg_authid WHERE rolname = 'rowvane'")
  ( umask 077
    printf '"rowvane" "%s"\n' "$verifier" >"$DIR/userlist.txt"
    {
      echo '[databases]'
      for mode in session transaction; do
        printf 'rowvane_%s = host=127.0.0.1 port=%s dbname=rowvane pool_mode=%s\n' "$mode" "$PORT" "$mode"
      done
      cat <<EOF
[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $((PORT + 2))
unix_socket_dir =
auth_type = scram-sha-256
auth_file = $DIR/userlist.txt
pidfile = $DIR/pgbouncer.pid
logfile = $DIR/pgbouncer.log
max_client_conn = 100
default_pool_size = 4
min_pool_size = 2
server_round_robin = 1
EOF
    } >"$DIR/pgbouncer.ini"
  )
  if is_root; then chown postgres: "$DIR/userlist.txt" "$DIR/pgbouncer.ini"; fi
}

start_pgbouncer() {
  write_pgbouncer_config
  as_owner "$(pgbouncer_bin)" -d -q "$DIR/pgbouncer.ini" || die "PgBouncer did not start"
  local deadline=$((SECONDS + READY_SECONDS))
  until port_in_use $((PORT + 2)); do
    [ "$SECONDS" -lt "$deadline" ] || { tail -n 20 "$DIR/pgbouncer.log" >&2; die "PgBouncer not listening"; }
    sleep 0.1
  done
}

check_login() {
  local port_db port db
  for port_db in "$PORT:rowvane" "$((PORT + 1)):rowvane" "$((PORT + 2)):rowvane_session" \
    "$((PORT + 2)):rowvane_transaction"; do
    port=${port_db%%:*} db=${port_db#*:}
    [ "$(pg_login "$port" "$db")" = rowvane ] || die "login as rowvane on port $port, database $db failed"
  done
}

pgbouncer_pid() { [ -f "$DIR/pgbouncer.pid" ] && cat "$DIR/pgbouncer.pid"; }

# PgBouncer ends at once on SIGTERM, closing its connections.
stop_pgbouncer() {
  local pid deadline=$((SECONDS + 10))
  pid=$(pgbouncer_pid) || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || { kill -KILL "$pid" 2>/dev/null; return 0; }
    sleep 0.1
  done
}

stop_server() {
  local data=$1
  [ -f "$data/postmaster.pid" ] || return 0
  pg_stop "$data" || true
}

stop_all() {
  stop_pgbouncer
  stop_server "$(standby)"
  stop_server "$(primary)"
}

abandon_start() {
  stop_all
  rm -rf "$DIR"
}

connect_string() {
  printf 'Driver=PostgreSQL ANSI;Server=127.0.0.1;Port=%s;Database=%s;Uid=rowvane;Pwd=%s' "$1" "$2" "$SECRET"
}

cmd_start() {
  BIN=$(pg_bin)
  pgbouncer_bin >/dev/null
  DIR=$(mktemp -d /tmp/rowvane-pgcluster.XXXXXX)
  trap abandon_start EXIT
  SECRET=$(random_secret)
  ADMIN_SECRET=$(random_secret)
  REPLICATION_SECRET=$(random_secret)
  prepare_dir postgres
  pg_init "$(primary)"
  write_config
  start_on_free_port
  create_roles
  start_standby
  wait_streaming
  start_pgbouncer
  check_login

  {
    printf 'export ROWVANE_TEST_PG_PRIMARY=%q\n' "$(connect_string "$PORT" rowvane)"
    printf 'export ROWVANE_TEST_PG_STANDBY=%q\n' "$(connect_string $((PORT + 1)) rowvane)"
    printf 'export ROWVANE_TEST_PGBOUNCER_SESSION=%q\n' "$(connect_string $((PORT + 2)) rowvane_session)"
    printf 'export ROWVANE_TEST_PGBOUNCER_TRANSACTION=%q\n' \
      "$(connect_string $((PORT + 2)) rowvane_transaction)"
    printf 'export ROWVANE_PGCLUSTER_DIR=%q\n' "$DIR"
    printf 'export ROWVANE_PGCLUSTER_PORT=%q\n' "$PORT"
  } | publish_state
  trap - EXIT
}

# The standby leaves recovery and takes writes; it streams no more.
cmd_promote() {
  load_state
  as_owner "$BIN/pg_ctl" -D "$(standby)" -w -t "$READY_SECONDS" promote >/dev/null \
    || die "promotion failed; log: $(server_log standby)"
}

cmd_stop() {
  load_state
  stop_all
  forget_dir
}

case "${1:-}" in
  start) cmd_start ;;
  env) DIR=$(last_dir); print_env ;;
  promote) cmd_promote ;;
  stop) cmd_stop ;;
  *) die "usage: $0 start|env|promote|stop" ;;
esac
