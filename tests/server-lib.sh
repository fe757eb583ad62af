# shellcheck shell=bash
# What the set-up scripts share (tests/pg.sh, tests/mariadb.sh, and the
# cluster ones, tests/galera.sh and tests/pg-cluster.sh); sourced by each,
# after it sets
#   NAME         the script's name in messages (pg.sh, mariadb.sh)
#   DIR_VAR      the variable that names a started server's folder
#   POINTER      the file where the last start notes its folder
#   FIRST_PORT   the first TCP port tried
#   BIND_FAILED  a grep -i pattern of the server log for a port already taken
#   PORT_SPAN    (optional) how many ports from PORT one start takes, default 1
# and define server_start (start on PORT, false on failure) and show_log.
# The MariaDB and PostgreSQL parts below serve the scripts of that engine.
#
# A server is stopped, halted or resumed only through the folder its own
# start exported in DIR_VAR: another run's server, which the pointer may
# name, is never touched. Only `env` reads the pointer, to print the
# exports of the last start again.

PORT_TRIES=50
PORT_SPAN=${PORT_SPAN:-1}

log() { printf '%s: %s\n' "$NAME" "$*" >&2; }
die() { log "$*"; exit 1; }

random_secret() {
  od -An -N16 -tx1 /dev/urandom | tr -d ' \n'
}

is_root() { [ "$(id -u)" -eq 0 ]; }

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# True when one of the PORT_SPAN ports from $1 is taken.
span_in_use() {
  local port
  for ((port = $1; port < $1 + PORT_SPAN; port++)); do
    port_in_use "$port" && return 0
  done
  return 1
}

# The folder of this run's server, from DIR_VAR only.
own_dir() {
  local dir=${!DIR_VAR:-}
  [ -n "$dir" ] || die "no server of this shell: $DIR_VAR is unset (eval \"\$($0 env)\" names the last one started)"
  [ -f "$dir/state" ] || die "no server in $dir"
  echo "$dir"
}

# The folder of the last start, for env: DIR_VAR, else the pointer.
last_dir() {
  local dir=${!DIR_VAR:-}
  if [ -z "$dir" ] && [ -f "$POINTER" ]; then
    dir=$(cat "$POINTER")
  fi
  [ -n "$dir" ] && [ -f "$dir/state" ] || die "no server started ($DIR_VAR unset, no $POINTER)"
  echo "$dir"
}

# Starts the new server on the first port from FIRST_PORT (in steps of
# PORT_SPAN) whose span is free and that it can bind; another run may take a
# port between the check and the bind.
start_on_free_port() {
  local port=$FIRST_PORT last=$((FIRST_PORT + PORT_TRIES * PORT_SPAN))
  while [ "$port" -lt "$last" ]; do
    if ! span_in_use "$port"; then
      PORT=$port
      server_start 2>/dev/null && return 0
      grep -q -i "$BIND_FAILED" "$DIR/server.log" || { show_log; die "server did not start"; }
    fi
    port=$((port + PORT_SPAN))
  done
  die "no free port in $FIRST_PORT..$((last - 1))"
}

# Writes the state file from the export lines on stdin, points the pointer
# at DIR and prints the exports.
publish_state() {
  ( umask 077; cat >"$DIR/state" )
  printf '%s\n' "$DIR" >"$POINTER"
  print_env
  log "server ready on 127.0.0.1:$PORT ($DIR)"
}

print_env() {
  cat "$DIR/state"
  printf 'export %s=%q\n' "${DIR_VAR%_DIR}_SCRIPT" "$SCRIPT"
}

# Removes the folder of a stopped server, and the pointer when it names it.
forget_dir() {
  rm -rf "$DIR"
  if [ -f "$POINTER" ] && [ "$(cat "$POINTER")" = "$DIR" ]; then
    rm -f "$POINTER"
  fi
}

# A process that has exited but is not reaped yet counts as gone.
alive() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}

# Kills process PID at once and waits until it is gone.
kill_pid() {
  kill -KILL "$1" 2>/dev/null || return 0
  while alive "$1"; do sleep 0.05; done
}

# Asks process PID to end (SIGTERM), and kills it when it has not within 30 s.
shutdown_pid() {
  local deadline=$((SECONDS + 30))
  kill -TERM "$1" 2>/dev/null || return 0
  while alive "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || { kill_pid "$1"; return 0; }
    sleep 0.1
  done
}

# Opens DIR to the server's owner OWNER, who runs the servers when we are root.
prepare_dir() {
  chmod 0711 "$DIR"
  if is_root; then
    getent passwd "$1" >/dev/null || die "no $1 user to run the server as"
    chown "$1": "$DIR"
  fi
}

# ---- MariaDB (tests/mariadb.sh, tests/galera.sh) -----------------------------

find_mariadbd() {
  command -v mariadbd >/dev/null || PATH=$PATH:/usr/sbin
  command -v mariadbd >/dev/null || die "no MariaDB server (mariadbd) found"
}

# The server options every set-up takes, one a line, without the leading --.
mariadb_options() {
  printf '%s\n' skip-name-resolve character-set-server=utf8mb4 collation-server=utf8mb4_general_ci \
    innodb-flush-log-at-trx-commit=2 innodb-doublewrite=0 max-connections=100
}

# Makes a data directory with the user "rowvane" (password SECRET) and its
# database: mariadb-install-db with the options ARGS, its output in
# DIR/install.log. The server's root logs in through the socket only, as the
# system user that runs this script.
mariadb_install() {
  local rc=0
  ( umask 077
    cat >"$DIR/setup.sql" <<SQL
FLUSH PRIVILEGES;
CREATE DATABASE rowvane;
CREATE USER 'rowvane'@'127.0.0.1' IDENTIFIED BY '$SECRET';
GRANT ALL PRIVILEGES ON rowvane.* TO 'rowvane'@'127.0.0.1';
SQL
  )
  mariadb-install-db "$@" --skip-test-db \
    --auth-root-authentication-method=socket --auth-root-socket-user="$(id -un)" \
    --extra-file="$DIR/setup.sql" >"$DIR/install.log" 2>&1 || rc=$?
  rm -f "$DIR/setup.sql"
  [ "$rc" -eq 0 ] && return 0
  tail -n 20 "$DIR/install.log" >&2
  if [ -s "$DIR/server.log" ]; then show_log; fi
  die "mariadb-install-db failed"
}

# ---- PostgreSQL (tests/pg.sh, tests/pg-cluster.sh) ---------------------------

# The folder of pg_ctl, psql, ...: ROWVANE_PG_BIN, else the newest installed.
pg_bin() {
  if [ -n "${ROWVANE_PG_BIN:-}" ]; then
    echo "$ROWVANE_PG_BIN"
    return
  fi
  local dir
  dir=$(printf '%s\n' /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  [ -x "$dir/pg_ctl" ] || die "no PostgreSQL server found under /usr/lib/postgresql"
  echo "$dir"
}

# Runs a command as the servers' owner: postgres when we are root, else
# ourselves (PgBouncer refuses to run as root).
as_owner() {
  if is_root; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# Makes the data directory DATA (initdb) with the superuser postgres,
# whose password is ADMIN_SECRET; DIR is prepared (prepare_dir postgres).
pg_init() {
  ( umask 077; printf '%s\n' "$ADMIN_SECRET" >"$DIR/admin.pw" )
  if is_root; then chown postgres: "$DIR/admin.pw"; fi
  as_owner "$BIN/initdb" -D "$1" -U postgres --pwfile="$DIR/admin.pw" \
    --auth=scram-sha-256 --no-sync -E UTF8 --locale=C >"$DIR/initdb.log" 2>&1 \
    || { tail -n 20 "$DIR/initdb.log" >&2; die "initdb failed"; }
}

# Appends the settings every set-up takes to DATA's postgresql.conf, with
# at most MAX_CONNECTIONS connections, and writes its pg_hba.conf: SCRAM
# logins through the socket in DIR and over TCP on 127.0.0.1, and the lines
# that follow on stdin, if any.
pg_config() {
  local data=$1 max_connections=$2
  cat >>"$data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$DIR'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = $max_connections
password_encryption = 'scram-sha-256'
logging_collector = off
CONF
  { printf 'local all all scram-sha-256\nhost  all all 127.0.0.1/32 scram-sha-256\n'; cat; } >"$data/pg_hba.conf"
}

# Stops the server of DATA: fast, else at once. True when it is stopped.
pg_stop() {
  as_owner "$BIN/pg_ctl" -D "$1" -m fast -w -t 30 stop >/dev/null 2>&1 \
    || as_owner "$BIN/pg_ctl" -D "$1" -m immediate -w stop >/dev/null 2>&1
}

# The user that the role "rowvane" (password SECRET) logs in as on PORT,
# database DB, over TCP.
pg_login() {
  PGPASSWORD=$SECRET "$BIN/psql" -X -A -t -h 127.0.0.1 -p "$1" -U rowvane -d "$2" \
    -c 'SELECT current_user' </dev/null
}
