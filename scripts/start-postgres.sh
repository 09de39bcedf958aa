#!/usr/bin/env bash
# Starts a throw-away PostgreSQL on loopback for the ODBC tests; idempotent.
# Prints the environment the tests read.
set -euo pipefail
PGBIN="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)"
DIR="${TAVLO_PG_DIR:-/tmp/tavlo-pg}"
PORT="${TAVLO_PG_PORT:-55432}"
RUNAS=()
if [ "$(id -u)" -eq 0 ]; then RUNAS=(runuser -u postgres --); fi

if ! "$PGBIN/pg_isready" -q -h 127.0.0.1 -p "$PORT" 2>/dev/null; then
    if [ ! -f "$DIR/PG_VERSION" ]; then
        rm -rf "$DIR"
        mkdir -p "$DIR"
        [ "$(id -u)" -eq 0 ] && chown postgres "$DIR"
        # A fresh random admin password per cluster, kept beside it for the tests only.
        umask 077
        head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$DIR.pw"
        [ "$(id -u)" -eq 0 ] && chown postgres "$DIR.pw"
        "${RUNAS[@]}" "$PGBIN/initdb" -D "$DIR" -A scram-sha-256 -U postgres --pwfile="$DIR.pw" -E UTF8 --locale=C.UTF-8 >/dev/null
    fi
    "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$DIR" -l "$DIR/server.log" -w \
        -o "-p $PORT -k $DIR -c listen_addresses=127.0.0.1" start >/dev/null
fi
echo "TAVLO_PG_PORT=$PORT"
echo "TAVLO_PG_ADMIN_PASSWORD=$(cat "$DIR.pw")"
