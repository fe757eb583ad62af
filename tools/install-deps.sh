#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Rowvane need,
# and makes sure the ODBC drivers are registered with unixODBC.
# Only packages that are not installed yet are fetched; a machine that has
# everything gets no apt-get call at all.
set -euo pipefail

# One package a line; add new ones here.
PACKAGES=(
  g++
  make
  cmake
  pkg-config
  unixodbc
  unixodbc-dev
  odbcinst
  libsqliteodbc
  odbc-postgresql
  postgresql
  odbc-mariadb
  mariadb-server
  galera-4
  pgbouncer
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  valgrind
  clang
  libclang-rt-14-dev
  sqlite3
  libedit-dev
)

# Extra packages may be asked for on the command line.
PACKAGES+=("$@")

log() { printf 'install-deps: %s\n' "$*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    log "need root (or sudo) to run: $*"
    return 1
  fi
}

is_installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

install_missing_packages() {
  local missing=() pkg
  for pkg in "${PACKAGES[@]}"; do
    is_installed "$pkg" || missing+=("$pkg")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  log "installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" </dev/null
}

driver_registered() {
  odbcinst -q -d -n "$1" >/dev/null 2>&1
}

# register_driver NAME LIBRARY [SETUP]
register_driver() {
  local name=$1 lib=$2 setup=${3:-} template
  driver_registered "$name" && return 0
  log "registering ODBC driver [$name]"
  template=$(mktemp)
  printf '[%s]\nDescription = %s\nDriver = %s\n' "$name" "$name ODBC driver" "$lib" >"$template"
  if [ -n "$setup" ]; then printf 'Setup = %s\n' "$setup" >>"$template"; fi
  as_root odbcinst -i -d -f "$template" >/dev/null
  rm -f "$template"
  driver_registered "$name" || { log "ODBC driver [$name] could not be registered"; return 1; }
}

install_missing_packages
register_driver "SQLite3" libsqlite3odbc.so libsqlite3odbc.so
register_driver "PostgreSQL ANSI" psqlodbca.so libodbcpsqlS.so
register_driver "MariaDB Unicode" libmaodbc.so
