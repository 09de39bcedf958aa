#!/usr/bin/env bash
# The executable's own start: the startup window is drawn, with an empty settings
# store and with one naming databases that cannot be reached, since nothing at start
# reads a setting or touches a database (a failing connection would put a message
# box up instead, and the window would never be reported drawn).
set -euo pipefail
TOOL="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start() { # config-home → the tool's standard output
    mkdir -p "$WORK/run" "$WORK/tmp"
    chmod 700 "$WORK/run"
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen TAVLO_EXIT_WHEN_DRAWN=1 \
        XDG_CONFIG_HOME="$1" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run" \
        TMPDIR="$WORK/tmp" timeout 60 "$TOOL" 2>"$WORK/err"
}

[ "$(start "$WORK/empty")" = drawn ] || fail "no window drawn with an empty store: $(cat "$WORK/err")"
[ ! -e "$WORK/empty/tavlo" ] || fail "the start wrote the settings store"

mkdir -p "$WORK/unreachable/tavlo"
printf '[SERVER]\nNAME=sqlite:%s/missing.db\nUSERID=sa\n[DATABASE]\nDBNAME=po\n' "$WORK" \
    >"$WORK/unreachable/tavlo/tavlo.ini"
[ "$(start "$WORK/unreachable")" = drawn ] || fail "no window drawn: $(cat "$WORK/err")"
[ ! -e "$WORK/missing.db" ] || fail "the start made a database"
[ -z "$(ls -A "$WORK/tmp")" ] || fail "the start left files in TMPDIR (an office?)"
echo "2 passed, 0 failed"
