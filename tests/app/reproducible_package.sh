#!/usr/bin/env bash
# The same sources give the same packages, byte for byte: scripts/package runs twice,
# on two copies of the source tree at paths of different lengths, under another umask,
# time zone and locale and minutes apart, and both runs write the same .deb and .ddeb.
# Neither package names the folders it was built in (the debug sections are read
# uncompressed), and every time in them is SOURCE_DATE_EPOCH.
#   reproducible_package.sh SOURCE_DIR
set -euo pipefail
SRC="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The copies are no git checkouts: the time is the commit's, as scripts/package takes
# it in one.
SOURCE_DATE_EPOCH="$(git -C "$SRC" log -1 --format=%ct)"
export SOURCE_DATE_EPOCH

# build NAME FOLDER UMASK TZ LOCALE: a copy of the sources (what git tracks, and new
# files it does not ignore) in FOLDER, packaged into $WORK/NAME.
build() {
    local name="$1" dir="$2" mask="$3" tz="$4" locale="$5"
    mkdir -p "$dir"
    (cd "$SRC" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf -) | tar -C "$dir" -xf -
    local start=$SECONDS
    (umask "$mask" && cd / && TZ="$tz" LC_ALL="$locale" "$dir/scripts/package" "$WORK/$name") \
        >"$WORK/$name.log" 2>&1 || { tail -n 40 "$WORK/$name.log" >&2; fail "scripts/package failed ($name)"; }
    echo "$name: built in $((SECONDS - start)) s"
}
build one "$WORK/one" 0022 UTC C.UTF-8
build two "$WORK/a/much/longer/path/to/the/second/copy" 0077 Asia/Tokyo C

arch="$(dpkg --print-architecture)"
for f in "tavlo_*_$arch.deb" "tavlo-dbgsym_*_$arch.ddeb"; do
    # shellcheck disable=SC2086
    a="$(ls "$WORK"/one/$f)" b="$(ls "$WORK"/two/$f)"
    [ "$(basename "$a")" = "$(basename "$b")" ] || fail "named $(basename "$a") once, $(basename "$b") once"
    if ! cmp "$a" "$b"; then
        # What differs, for the one who has to find out why.
        for side in one two; do
            dpkg-deb -R "$WORK/$side/$(basename "$a")" "$WORK/$side/unpacked"
            { ar tv "$WORK/$side/$(basename "$a")" && dpkg-deb -c "$WORK/$side/$(basename "$a")"; } >"$WORK/$side/list"
        done
        diff "$WORK/one/list" "$WORK/two/list" >&2 || true
        diff -r -q "$WORK/one/unpacked" "$WORK/two/unpacked" >&2 || true
        fail "two builds of the same sources give different $(basename "$a")"
    fi
done

R="$WORK/unpacked-one"
dpkg-deb -x "$WORK"/one/tavlo_*.deb "$R"
dpkg-deb -x "$WORK"/one/tavlo-dbgsym_*.ddeb "$R"
for debug in "$R"/usr/lib/debug/.build-id/*/*.debug; do
    objcopy --decompress-debug-sections "$debug" "$debug.plain"
done
if grep -r -l -a -F -e "$WORK/one" -e "$WORK/a/much" "$R"; then
    fail "the packages name the folders they were built in"
fi

# Every member of both archives, and every file in them, carries the commit's time.
for deb in "$WORK"/one/*.deb "$WORK"/one/*.ddeb; do
    # ar's listing: "rw-r--r-- 0/0 size Mon dd hh:mm yyyy name" in the local time zone.
    while read -r _ _ _ mon day hm year name; do
        [ "$(TZ=UTC date -d "$mon $day $hm $year" +%s)" -le "$SOURCE_DATE_EPOCH" ] &&
            [ "$(TZ=UTC date -d "$mon $day $hm $year" +%s)" -gt $((SOURCE_DATE_EPOCH - 60)) ] ||
            fail "$(basename "$deb"): member $name is dated $mon $day $hm $year"
    done < <(TZ=UTC ar tv "$deb")
    want="$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')"
    dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time -f - >"$WORK/times"
    if grep -v -F " $want " "$WORK/times" | grep .; then
        fail "$(basename "$deb"): files not dated $want"
    fi
done
echo "1 passed, 0 failed"
