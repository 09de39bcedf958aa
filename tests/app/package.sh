#!/usr/bin/env bash
# The Debian package, made by cpack from this build tree as scripts/package makes it
# from its own: named and versioned, its dependencies, no lintian error; unpacked
# with dpkg-deb -x into a temporary root (no installation) and run from there through
# a link, the template found in the unpacked share/tavlo/XLSDEF.
#   package.sh BUILD_DIR VERSION
set -euo pipefail
BUILD="$1" VERSION="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log" >&2; fail "cpack failed"; }
DEB="$WORK/out/tavlo_${VERSION}_$(dpkg --print-architecture).deb"
[ -f "$DEB" ] || fail "no $(basename "$DEB"): $(ls "$WORK/out")"

field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = tavlo ] || fail "package name $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "version $(field Version)"
# Found by the library scan (the office's UNO libraries through the executable's
# search path among them), and what the tool starts or loads by name.
for dep in libqt6widgets6 libcups2 libsecret-1-0 libuno-cppu3 libuno-sal3 libuno-cppuhelpergcc3-3 \
           libreoffice-calc fonts-noto-cjk qt6-qpa-plugins libqt6sql6-sqlite libqt6sql6-odbc tdsodbc \
           poppler-utils; do
    field Depends | tr ',' '\n' | grep -q "^ *$dep\( (.*)\)\? *$" || fail "Depends lacks $dep: $(field Depends)"
done
for rec in gnome-keyring cups printer-driver-cups-pdf; do
    field Recommends | tr ',' '\n' | grep -q "^ *$rec *$" || fail "Recommends lacks $rec"
done

# Errors fail; warnings are shown.
lintian --fail-on error "$DEB" >"$WORK/lintian.log" 2>&1 ||
    { cat "$WORK/lintian.log" >&2; fail "lintian reports errors"; }
grep -v '^running with root privileges' "$WORK/lintian.log" >&2 || true

ROOT="$WORK/unpacked/anywhere"
mkdir -p "$ROOT"
dpkg-deb -x "$DEB" "$ROOT"
[ -x "$ROOT/usr/bin/tavlo" ] || fail "no usr/bin/tavlo in the package"
[ -f "$ROOT/usr/share/tavlo/XLSDEF/MST_PO.xls" ] || fail "no template in the package"
[ ! -e "$ROOT/usr/bin/XLSDEF" ] || fail "a template beside the executable would hide the lookup"
for example in tavlo-print@.service tavlo-print@.timer tavlo.ini; do
    [ -f "$ROOT/usr/share/doc/tavlo/examples/$example" ] || fail "no example $example in the package"
done
for completion in bash-completion/completions/tavlo zsh/vendor-completions/_tavlo; do
    [ -f "$ROOT/usr/share/$completion" ] || fail "no shell completion /usr/share/$completion in the package"
done

# A user of its own, no display, no keyring: the headless paths.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" \
       XDG_STATE_HOME="$WORK/state" \
       XDG_CACHE_HOME="$WORK/cache" TMPDIR="$WORK/tmp"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR
mkdir -p "$HOME" "$TMPDIR" "$WORK/bin" "$WORK/sheets"
# Started through a link elsewhere, as from a PATH folder: the data is found from
# where the executable is, not from where it was started.
ln -s "$ROOT/usr/bin/tavlo" "$WORK/bin/tavlo"
TOOL="$WORK/bin/tavlo"

[ "$("$TOOL" --version)" = "tavlo $VERSION" ] || fail "the unpacked tool tells $("$TOOL" --version)"
[ -z "$("$TOOL" settings get DIRSET POPATH)" ] || fail "a fresh user has a sheet folder"
"$TOOL" demo-db "$WORK/demo.db"
"$TOOL" settings set SERVER NAME "sqlite:$WORK/demo.db"
"$TOOL" settings set DIRSET POPATH "$WORK/sheets"
[ "$("$TOOL" settings get DIRSET POPATH)" = "$WORK/sheets" ] || fail "the sheet folder does not read back"
[ -f "$XDG_CONFIG_HOME/tavlo/tavlo.ini" ] || fail "settings not in \$XDG_CONFIG_HOME/tavlo/tavlo.ini"

# No printer is set: the sheet is saved, not printed.
"$TOOL" print PO-2026-0001 2>"$WORK/print.err" || { cat "$WORK/print.err" >&2; fail "print failed"; }
SHEET="$WORK/sheets/PO-2026-0001.xls"
[ -f "$SHEET" ] || fail "no sheet file"
[ "$(od -An -tx1 -N8 "$SHEET" | tr -d ' \n')" = d0cf11e0a1b11ae1 ] || fail "the sheet is no Excel 97 workbook"
grep -a -q PO-2026-0001 "$SHEET" || fail "the sheet does not carry its PO number"

# Without the data folder the tool names the place beside itself, where a copy goes.
rm -r "$ROOT/usr/share/tavlo"
if "$TOOL" print PO-2026-0002 2>"$WORK/missing.err"; then fail "printed without a template"; fi
grep -q -F "$ROOT/usr/bin/XLSDEF/MST_PO.xls" "$WORK/missing.err" ||
    { cat "$WORK/missing.err" >&2; fail "the message does not name the place beside the executable"; }
echo "1 passed, 0 failed"
