#!/usr/bin/env bash
# The Debian package and its debug symbols, made by cpack from this build tree as
# scripts/package makes them from its own: named and versioned, its dependencies, no
# lintian error, folders open to all whatever the umask; the executable stripped as
# dh_strip strips it, and gdb finding its symbols in the debug package by its build
# id. Unpacked with dpkg-deb -x into a temporary root (no installation) and run from
# there through a link, the template found in the unpacked share/tavlo/XLSDEF.
#   package.sh BUILD_DIR VERSION
set -euo pipefail
BUILD="$1" VERSION="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Under a umask that keeps whatever it makes private, as some admins set theirs.
(umask 077 && cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/out") >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log" >&2; fail "cpack failed"; }
ARCH="$(dpkg --print-architecture)"
DEB="$WORK/out/tavlo_${VERSION}_$ARCH.deb"
DDEB="$WORK/out/tavlo-dbgsym_${VERSION}_$ARCH.ddeb"
[ -f "$DEB" ] || fail "no $(basename "$DEB"): $(ls "$WORK/out")"
[ -f "$DDEB" ] || { cat "$WORK/cpack.log" >&2; fail "no $(basename "$DDEB"): $(ls "$WORK/out")"; }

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

# An office intranet reaches no public code host.
[ -z "$(field Homepage)" ] || fail "the package points to $(field Homepage)"

# Errors fail; warnings are shown.
lintian --fail-on error "$DEB" "$DDEB" >"$WORK/lintian.log" 2>&1 ||
    { cat "$WORK/lintian.log" >&2; fail "lintian reports errors"; }
grep -v '^running with root privileges' "$WORK/lintian.log" >&2 || true
for package in "$DEB" "$DDEB"; do
    if dpkg-deb -c "$package" | grep '^d' | grep -v '^drwxr-xr-x '; then
        fail "$(basename "$package") has folders not open to all"
    fi
done

# The debug symbols: Debian's fields, one .debug file named by the executable's build
# id, and gdb finding the executable's lines through it (and only through it).
dbg() { dpkg-deb -f "$DDEB" "$1"; }
[ "$(dbg Package)" = tavlo-dbgsym ] && [ "$(dbg Version)" = "$VERSION" ] && [ "$(dbg Section)" = debug ] &&
    [ "$(dbg Depends)" = "tavlo (= $VERSION)" ] && [ "$(dbg Auto-Built-Package)" = debug-symbols ] ||
    { dpkg-deb -f "$DDEB" >&2; fail "the debug package's fields"; }
mkdir -p "$WORK/dbg"
dpkg-deb -x "$DEB" "$WORK/dbg"
dpkg-deb -x "$DDEB" "$WORK/dbg"
exe="$WORK/dbg/usr/bin/tavlo"
id="$(LC_ALL=C readelf --notes "$exe" | sed -n 's/^ *Build ID: *\([0-9a-f]*\)$/\1/p')"
[ -n "$id" ] || fail "the executable has no build id"
[ "$(dbg Build-Ids)" = "$id" ] || fail "the debug package names build ids $(dbg Build-Ids), the executable's is $id"
debug="usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
[ "$(dpkg-deb --fsys-tarfile "$DDEB" | tar -t | grep -v '/$')" = "$(printf './%s\n./usr/share/doc/tavlo-dbgsym' "$debug")" ] ||
    fail "the debug package holds $(dpkg-deb -c "$DDEB")"
[ "$(dpkg-deb -I "$DDEB" md5sums)" = "$(cd "$WORK/dbg" && md5sum "$debug")" ] || fail "the debug package's md5sums"
sections="$(LC_ALL=C readelf -S -W "$exe" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p')"
for section in .symtab .debug_info .comment .note; do
    if grep -q -x -F "$section" <<<"$sections"; then fail "the packaged executable keeps $section"; fi
done
[ "$(readelf -p .gnu_debuglink "$exe" | sed -n 's/^ *\[ *0\] *//p')" = "${id:2}.debug" ] ||
    fail "the executable's debug link does not name ${id:2}.debug"
where() { gdb -batch -nx -iex "set debug-file-directory $1" -ex 'info line main' "$exe" 2>&1; }
where "$WORK/dbg/usr/lib/debug" | grep -q '^Line [0-9]* of "[^"]*src/app/main\.cpp"' ||
    { where "$WORK/dbg/usr/lib/debug" >&2; fail "gdb finds no line of main with the debug package"; }
if where "$WORK/nothing" | grep -q '^Line '; then fail "gdb finds lines without the debug package"; fi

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
