# Sourced by the command-line tests: a user of their own in a throw-away folder $WORK
# (home, XDG folders, no system-wide defaults, a private TMPDIR), with no display and
# no session bus, so that nothing of the machine's user or desktop takes part.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" \
       XDG_STATE_HOME="$WORK/state" XDG_CONFIG_DIRS="$WORK/no-system" TMPDIR="$WORK/tmp"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR
mkdir -p "$HOME" "$TMPDIR"
