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
