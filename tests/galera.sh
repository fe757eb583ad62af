#!/usr/bin/env bash
# A throwaway three-node Galera cluster of MariaDB on 127.0.0.1 for the
# cluster tests.
#
#   eval "$(tests/galera.sh start)"   start a fresh cluster; prints export lines
#   tests/galera.sh env               print the export lines again
#   tests/galera.sh halt N            kill node N (1-3) at once (SIGKILL), keep its data
#   tests/galera.sh resume N          start node N again; returns once it is synced
#   tests/galera.sh stop              stop every node and remove the folder
#
# Every command but start and env acts on the cluster of ROWVANE_GALERA_DIR
# (exported by start) and on no other; env prints the exports of the last
# start, found through the pointer file /tmp/rowvane-galera.current when
# ROWVANE_GALERA_DIR is unset.
#
# Exported by start:
#   ROWVANE_TEST_GALERA1..3  ODBC connection strings of the nodes, user and database "rowvane"
#   ROWVANE_GALERA_DIR       the cluster's temporary folder (node1..3: data, socket, log)
#   ROWVANE_GALERA_PORT      the first of the cluster's twelve TCP ports on 127.0.0.1
#   ROWVANE_GALERA_SCRIPT    this script, for halt/resume from a test
# Node N takes four ports from PORT + 4 (N - 1): SQL, group communication,
# incremental state transfer, full state transfer (rsync). The user
# "rowvane" has rights on its database only, its password random for each
# start; each node's root logs in through its socket only.
set -euo pipefail

NAME=galera.sh
DIR_VAR=ROWVANE_GALERA_DIR
POINTER=/tmp/rowvane-galera.current
# Below the kernel's range of ephemeral ports: rsync binds no port that a
# closed client connection still holds (TIME_WAIT).
FIRST_PORT=${ROWVANE_GALERA_FIRST_PORT:-24069}
PORT_SPAN=12
NODES=(1 2 3)
BIND_FAILED='bind on tcp/ip port\|address already in use\|failed to bind\|Failed to listen\|rsync or stunnel daemon.*terminated unexpectedly'
READY_SECONDS=60
SERVER_USER=mysql
SCRIPT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
# shellcheck source=tests/server-lib.sh
. "$(dirname "$SCRIPT")/server-lib.sh"

cd /tmp
trap 'exit 1' INT TERM HUP

load_state() {
  DIR=$(own_dir)
  # shellcheck disable=SC1091
  . "$DIR/state"
  PORT=$ROWVANE_GALERA_PORT
}

node_dir() { echo "$DIR/node$1"; }
socket() { echo "$(node_dir "$1")/mariadbd.sock"; }
pid_file() { echo "$(node_dir "$1")/mariadbd.pid"; }
node_log() { echo "$(node_dir "$1")/server.log"; }
node_port() { echo $((PORT + 4 * ($1 - 1) + $2)); }

# The option file of node N: every node lists all three for group
# communication, and each listens on its own ports only.
write_config() {
  local n=$1 dir peers="" i
  dir=$(node_dir "$n")
  for i in "${NODES[@]}"; do peers+=${peers:+,}127.0.0.1:$(node_port "$i" 1); done
  cat >"$dir/my.cnf" <<EOF
[mysqld]
datadir=$dir/data
socket=$(socket "$n")
pid-file=$(pid_file "$n")
log-error=$(node_log "$n")
bind-address=127.0.0.1
port=$(node_port "$n" 0)
$(mariadb_options)
innodb-buffer-pool-size=64M
innodb-log-file-size=16M
binlog-format=ROW
default-storage-engine=InnoDB
innodb-autoinc-lock-mode=2
wsrep-on=ON
wsrep-provider=/usr/lib/galera/libgalera_smm.so
wsrep-cluster-name=rowvane
wsrep-cluster-address=gcomm://$peers
wsrep-node-name=node$n
wsrep-node-address=127.0.0.1:$(node_port "$n" 1)
wsrep-node-incoming-address=127.0.0.1:$(node_port "$n" 0)
wsrep-provider-options=gmcast.listen_addr=tcp://127.0.0.1:$(node_port "$n" 1);ist.recv_addr=127.0.0.1:$(node_port "$n" 2);gcache.size=64M;evs.keepalive_period=PT1S;evs.inactive_check_period=PT1S;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT5S;evs.install_timeout=PT5S
wsrep-sst-method=rsync
wsrep-sst-receive-address=127.0.0.1:$(node_port "$n" 3)
wsrep-slave-threads=2
EOF
  [ "$(id -u)" -ne 0 ] || printf 'user=%s\n' "$SERVER_USER" >>"$dir/my.cnf"
}

node_pid() {
  [ -f "$(pid_file "$1")" ] && cat "$(pid_file "$1")"
}

# Runs SQL on node N as its root, through the socket.
node_sql() {
  mariadb --no-defaults --socket="$(socket "$1")" -u root -N -B -e "$2" </dev/null
}

synced() {
  [ "$(node_sql "$1" "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2)" = Synced ]
}

# Waits until node N is synced with the cluster, or gives up when it exits
# or takes longer than READY_SECONDS.
wait_synced() {
  local n=$1 pid=$2 deadline=$((SECONDS + READY_SECONDS))
  while [ "$SECONDS" -lt "$deadline" ]; do
    alive "$pid" || return 1
    if [ -S "$(socket "$n")" ] && synced "$n"; then return 0; fi
    sleep 0.2
  done
  log "node $n not synced after ${READY_SECONDS}s"
  kill -KILL "$pid" 2>/dev/null || true
  return 1
}

# Starts node N in the background (the first one founds the cluster with
# extra option new), and waits until it is synced.
node_start() {
  local n=$1 extra=${2:-} pid
  : >"$(node_log "$n")"
  rm -f "$(pid_file "$n")"
  mariadbd --defaults-file="$(node_dir "$n")/my.cnf" ${extra:+"$extra"} </dev/null >>"$(node_log "$n")" 2>&1 &
  pid=$!
  wait_synced "$n" "$pid"
}

kill_node() {
  local pid
  pid=$(node_pid "$1") || return 0
  kill_pid "$pid"
}

shutdown_node() {
  local pid
  pid=$(node_pid "$1") || return 0
  shutdown_pid "$pid"
}

kill_all() {
  local n
  for n in "${NODES[@]}"; do kill_node "$n"; done
}

# The whole cluster on PORT: node 1 founds it from the installed data, the
# others join it by a full state transfer. A failed node's log becomes
# DIR/server.log, where start_on_free_port looks for a port taken.
server_start() {
  local n extra
  for n in "${NODES[@]}"; do
    write_config "$n"
    fresh_data "$n"
  done
  for n in "${NODES[@]}"; do
    [ "$n" -eq 1 ] && extra=--wsrep-new-cluster || extra=
    if ! node_start "$n" "$extra"; then
      cp "$(node_log "$n")" "$DIR/server.log"
      kill_all
      return 1
    fi
  done
}

show_log() { tail -n 30 "$DIR/server.log" >&2; }

# Node 1 starts each try from the installed data, the joiners from none:
# a try that failed has left its state behind.
fresh_data() {
  local data
  data=$(node_dir "$1")/data
  rm -rf "$data"
  if [ "$1" -eq 1 ]; then cp -a "$DIR/installed" "$data"; else mkdir "$data"; fi
  if is_root; then chown "$SERVER_USER": "$data"; fi
}

# The installed data directory (DIR/installed), with the user and
# database; node 1 starts from a copy, the joiners get theirs from node 1.
install_data() {
  local n dir
  for n in "${NODES[@]}"; do
    dir=$(node_dir "$n")
    mkdir -p "$dir/data"
    PORT=$FIRST_PORT write_config "$n"
    : >"$(node_log "$n")"
  done
  if is_root; then chown -R "$SERVER_USER": "$DIR"/node*; fi
  mariadb_install --defaults-file="$(node_dir 1)/my.cnf" --wsrep-on=OFF
  mv "$(node_dir 1)/data" "$DIR/installed"
}

check_login() {
  local n got
  for n in "${NODES[@]}"; do
    got=$(MYSQL_PWD=$SECRET mariadb --no-defaults -h 127.0.0.1 -P "$(node_port "$n" 0)" -u rowvane \
      -D rowvane -N -B -e "SHOW STATUS LIKE 'wsrep_cluster_size'" </dev/null | cut -f2)
    [ "$got" = 3 ] || die "node $n: login as rowvane failed, or the cluster is not of three nodes"
  done
}

abandon_start() {
  kill_all
  rm -rf "$DIR"
}

cmd_start() {
  find_mariadbd
  [ -f /usr/lib/galera/libgalera_smm.so ] || die "no Galera provider (package galera-4)"
  command -v rsync >/dev/null || die "no rsync for state transfers"
  DIR=$(mktemp -d /tmp/rowvane-galera.XXXXXX)
  trap abandon_start EXIT
  SECRET=$(random_secret)
  prepare_dir "$SERVER_USER"
  install_data
  start_on_free_port
  check_login

  {
    for n in "${NODES[@]}"; do
      printf 'export ROWVANE_TEST_GALERA%s=%q\n' "$n" \
        "Driver=MariaDB Unicode;Server=127.0.0.1;Port=$(node_port "$n" 0);Database=rowvane;Uid=rowvane;Pwd=$SECRET"
    done
    printf 'export ROWVANE_GALERA_DIR=%q\n' "$DIR"
    printf 'export ROWVANE_GALERA_PORT=%q\n' "$PORT"
  } | publish_state
  trap - EXIT
}

node_arg() {
  case "${1:-}" in
    1 | 2 | 3) echo "$1" ;;
    *) die "name a node: 1, 2 or 3" ;;
  esac
}

cmd_halt() {
  local n
  n=$(node_arg "${1:-}")
  load_state
  kill_node "$n"
}

# The size of the cluster as a running node other than N sees it, 0 when none answers.
size_seen_without() {
  local i size
  for i in "${NODES[@]}"; do
    [ "$i" -ne "$1" ] || continue
    size=$(node_sql "$i" "SHOW STATUS LIKE 'wsrep_cluster_size'" 2>/dev/null | cut -f2) || continue
    [ -n "$size" ] && { echo "$size"; return 0; }
  done
  echo 0
}

# A node joins again faster once the others have dropped its last run.
wait_dropped() {
  local deadline=$((SECONDS + READY_SECONDS))
  while [ "$(size_seen_without "$1")" -ge 3 ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
}

cmd_resume() {
  local n pid
  n=$(node_arg "${1:-}")
  load_state
  command -v mariadbd >/dev/null || PATH=$PATH:/usr/sbin
  pid=$(node_pid "$n") && alive "$pid" && return 0
  wait_dropped "$n"
  node_start "$n" || { tail -n 30 "$(node_log "$n")" >&2; die "node $n did not join again"; }
}

cmd_stop() {
  local n
  load_state
  for n in 3 2 1; do shutdown_node "$n"; done
  forget_dir
}

case "${1:-}" in
  start) cmd_start ;;
  env) DIR=$(last_dir); print_env ;;
  halt) cmd_halt "${2:-}" ;;
  resume) cmd_resume "${2:-}" ;;
  stop) cmd_stop ;;
  *) die "usage: $0 start|env|halt N|resume N|stop" ;;
esac
