#!/usr/bin/env bash
# Runs a window test as a clerk's office laptop shows the windows: on a virtual X
# display of 1366×768 with openbox placing, framing and activating them.
#   under_openbox.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
WM="$(mktemp -d)"
trap 'rm -rf "$WM"' EXIT
# The manager first, ended by its own id once the program is done.
session='
XDG_CONFIG_HOME="$0" openbox >"$0/openbox.log" 2>&1 &
wm=$!
sleep 0.5
QT_QPA_PLATFORM=xcb "$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$rc"'
xvfb-run -a -s "-screen 0 1366x768x24 -dpi 96" bash -c "$session" "$WM" "$@"
