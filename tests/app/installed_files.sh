#!/usr/bin/env bash
# What `cmake --install` lays out, checked as the desktop's own validators check it:
# the desktop entry, the AppStream metadata, the icon in every size, the manual page,
# the examples an administrator copies, the shell completions, and the version
# wherever the installed files carry it.
#   installed_files.sh BUILD_DIR VERSION APP_ID
set -euo pipefail
BUILD="$1" VERSION="$2" ID="$3"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$WORK/root" cmake --install "$BUILD" --prefix /usr >"$WORK/install.log"
R="$WORK/root/usr"

for f in bin/tavlo share/tavlo/XLSDEF/MST_PO.xls "share/applications/$ID.desktop" \
         "share/metainfo/$ID.metainfo.xml" "share/icons/hicolor/scalable/apps/$ID.svg" \
         share/man/man1/tavlo.1.gz share/doc/tavlo/copyright share/doc/tavlo/changelog.gz \
         share/doc/tavlo/nightly-print.md share/doc/tavlo/examples/tavlo-print@.service \
         share/doc/tavlo/examples/tavlo-print@.timer share/doc/tavlo/examples/tavlo.ini \
         share/bash-completion/completions/tavlo share/zsh/vendor-completions/_tavlo; do
    [ -f "$R/$f" ] || fail "not installed: /usr/$f"
done
# Nothing of the tests or benchmarks, and nothing beside the executable but itself.
[ "$(ls "$R/bin")" = tavlo ] || fail "more than the tool in /usr/bin: $(ls "$R/bin" | tr '\n' ' ')"
if find "$WORK/root" -name 'tst_*' -o -name 'bench_*' | grep -q .; then fail "tests or benchmarks installed"; fi

desktop-file-validate "$R/share/applications/$ID.desktop" || fail "desktop entry not valid"
appstreamcli validate --no-net "$R/share/metainfo/$ID.metainfo.xml" || fail "metainfo not valid"
# Nothing out of an office intranet's reach: no web address a software centre would
# fetch screenshots or pages from.
if grep -n -E '(https?|ftp)://' "$R/share/applications/$ID.desktop" "$R/share/metainfo/$ID.metainfo.xml"; then
    fail "the desktop files point to the web"
fi

# Every PNG size, each as large as its folder says.
for size in 16 32 48 64 128 256; do
    png="$R/share/icons/hicolor/${size}x${size}/apps/$ID.png"
    [ -f "$png" ] || fail "no ${size} px icon"
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
    [ "$(( (w0 << 24) | (w1 << 16) | (w2 << 8) | w3 ))x$(( (h0 << 24) | (h1 << 16) | (h2 << 8) | h3 ))" = "${size}x${size}" ] ||
        fail "the ${size} px icon has another size"
done

# The nightly print's example units are units systemd takes as they are, once copied
# and named for a customer (here pointing at the installed tree's executable).
units="$WORK/units"
mkdir -p "$units"
for kind in service timer; do
    sed "s#/usr/bin/tavlo#$R/bin/tavlo#" "$R/share/doc/tavlo/examples/tavlo-print@.$kind" \
        >"$units/tavlo-print@C001.$kind"
done
grep -q '^ExecStart=.* print --customer "%I" --done$' "$units/tavlo-print@C001.service" ||
    fail "the example service prints no customer of its instance"
systemd-analyze verify --man=no "$units/tavlo-print@C001.service" "$units/tavlo-print@C001.timer" ||
    fail "the example units do not verify"
# The guide quotes each unit as shipped (its opening comment aside).
for kind in service timer; do
    sed -n '/^\[Unit\]$/,$p' "$R/share/doc/tavlo/examples/tavlo-print@.$kind" >"$WORK/unit.$kind"
    awk -v kind="$kind" '/^```/ { inside = 0 } inside { print } /^```ini$/ && seen { inside = 1; seen = 0 }
        (kind == "service" && /^The service as shipped:$/) || (kind == "timer" && /^and the timer:$/) { seen = 1 }' \
        "$R/share/doc/tavlo/nightly-print.md" >"$WORK/quoted.$kind"
    diff -u "$WORK/quoted.$kind" "$WORK/unit.$kind" >&2 || fail "nightly-print.md quotes another $kind than the one shipped"
done

# The administrator's example defaults, copied to a defaults folder: as shipped it sets
# nothing; with a setting's ";" taken away the installed tool reads that setting from it.
xdg="$WORK/xdg"
mkdir -p "$xdg/tavlo" "$WORK/home"
run_installed() {
    env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" \
        XDG_DATA_HOME="$WORK/home/.local/share" XDG_CONFIG_DIRS="$xdg" TMPDIR="$WORK" "$R/bin/tavlo" "$@"
}
cp "$R/share/doc/tavlo/examples/tavlo.ini" "$xdg/tavlo/tavlo.ini"
[ "$(run_installed settings get DATABASE DBNAME --show-origin)" = $'default\t' ] ||
    fail "the example defaults set a value as shipped"
sed -i 's/^;DBNAME=/DBNAME=/; s/^;DefPrinter=/DefPrinter=/' "$xdg/tavlo/tavlo.ini"
[ "$(run_installed settings get DATABASE DBNAME --show-origin 2>"$WORK/err")" = "system:$xdg/tavlo/tavlo.ini"$'\t'PRODUCTION ] ||
    fail "the example's database is not read: $(run_installed settings get DATABASE DBNAME --show-origin 2>&1)"
[ "$(run_installed settings get printer defprinter --show-origin)" = "system:$xdg/tavlo/tavlo.ini"$'\t'Office-Laser ] ||
    fail "the example's printer is not read"
[ ! -s "$WORK/err" ] || fail "the example defaults give warnings: $(cat "$WORK/err")"

# The manual page is gzipped roff that renders without complaint.
# Unpacked to a file first: a reader that stops early would end zcat with SIGPIPE.
zcat "$R/share/man/man1/tavlo.1.gz" >"$WORK/tavlo.1"
head -n 20 "$WORK/tavlo.1" | grep -q '^\.TH "tavlo" "1"' || fail "man page is not roff"
# Dated on the release's day, the changelog's top entry's, whatever day it was built on.
zcat "$R/share/doc/tavlo/changelog.gz" >"$WORK/changelog"
release="$(sed -n '0,/^ -- /s/^ -- .*>  [A-Z][a-z][a-z], \([0-9]* [A-Z][a-z]* [0-9]*\) .*/\1/p' "$WORK/changelog")"
[ -n "$release" ] || fail "no date in the changelog's top entry"
dated="$(sed -n 's/^\.TH "tavlo" "1" "\([^"]*\)".*/\1/p' "$WORK/tavlo.1")"
[ "$dated" = "$(date -u -d "$release" +%F)" ] || fail "the man page is dated $dated, the release $release"
if LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$R/share/man/man1/tavlo.1.gz" 2>&1 >/dev/null | grep .; then
    fail "the man page renders with warnings"
fi

# One version everywhere: the newest release of the metadata and of the changelog.
[ "$(grep -m 1 -o '<release version="[^"]*"' "$R/share/metainfo/$ID.metainfo.xml")" = "<release version=\"$VERSION\"" ] ||
    fail "the metainfo's newest release is not $VERSION"
[ "$(zcat "$R/share/doc/tavlo/changelog.gz" | head -n 1 | sed -n 's/^tavlo (\([^)]*\)).*/\1/p')" = "$VERSION" ] ||
    fail "the changelog's newest entry is not $VERSION"
echo "1 passed, 0 failed"
