#!/usr/bin/env bash
# The windows on real X screens as clerks have them, framed and placed by a real
# window manager (openbox on Xvfb): each opens inside the screen, its frame included,
# with every button in view.
#   windows_fit_screen.sh TEST-PROGRAM
set -euo pipefail
TEST="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Inside the virtual display: the window manager first (once it has taken the
# screen), then the test; the manager is ended by its own id.
cat >"$WORK/session" <<'SESSION'
#!/usr/bin/env bash
set -u
wm="$1"
shift
XDG_CONFIG_HOME="$wm" openbox >"$wm/openbox.log" 2>&1 &
openbox_pid=$!
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
"$@"
rc=$?
kill "$openbox_pid" 2>/dev/null
wait "$openbox_pid" 2>/dev/null
exit "$rc"
SESSION
chmod +x "$WORK/session"

passed=0
for screen in 1366x768:1 1280x720:1 1920x1080:1.5 1920x1080:2 3840x2160:1.5 3840x2160:2; do
    size="${screen%:*}"
    scale="${screen#*:}"
    mkdir -p "$WORK/wm-$size-$scale"
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY LANG=C LC_ALL=C QT_SCALE_FACTOR="$scale" \
        xvfb-run -a -s "-screen 0 ${size}x24 -dpi 96" \
        "$WORK/session" "$WORK/wm-$size-$scale" "$TEST" -silent >"$WORK/out" 2>&1 ||
        fail "$size at $scale: $(grep -E 'FAIL|Loc|screen' "$WORK/out" | head -20)"
    passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
