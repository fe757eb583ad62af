#!/usr/bin/env bash
# Builds the rowvane tool when needed and runs it on an SQLite demo
# database. With no arguments it runs a demo query; otherwise the arguments
# go to the tool as they are, e.g. ./run.sh -H "SELECT * FROM items".
set -euo pipefail
cd "$(dirname "$0")"

build=build/run
demo_db=$build/demo.db

if ! command -v cmake >/dev/null || ! dpkg -s libsqliteodbc unixodbc-dev >/dev/null 2>&1; then
    tools/install-deps.sh >&2
fi

if [ ! -f $build/CMakeCache.txt ]; then
    cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release -DROWVANE_TESTS=OFF -DROWVANE_BENCH=OFF >/dev/null
fi
cmake --build $build --target rowvane-tool -j"$(nproc)" >/dev/null

tool=$build/tools/rowvane
if [ ! -f $demo_db ]; then
    $tool --db $demo_db -f examples/demo.sql
fi

if [ $# -eq 0 ]; then
    echo "rowvane --db $demo_db -H -p 20 -p 2026-02-01 \\" >&2
    echo "    \"SELECT id, name, price, added, note FROM items WHERE price < ?D AND added >= ?T ORDER BY id\"" >&2
    exec $tool --db $demo_db -H -p 20 -p 2026-02-01 \
        "SELECT id, name, price, added, note FROM items WHERE price < ?D AND added >= ?T ORDER BY id"
fi
exec $tool --db $demo_db "$@"
