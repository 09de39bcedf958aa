#!/usr/bin/env bash
# The version is project()'s alone: the check configuring runs (cmake/Release.cmake)
# fails, naming what differs, while the changelog's top entry or the metainfo's newest
# release names another version, or the two name other days; history below the
# newest entries is no concern of it. Each case is the project's own two files edited
# one way; last, a tree whose changelog is a version ahead does not configure at all.
#   release_version.sh SOURCE_DIR VERSION
set -euo pipefail
SRC="$1" VERSION="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

CHANGELOG="$SRC/packaging/debian/changelog"
METAINFO="$(ls "$SRC"/data/*.metainfo.xml)"
V="${VERSION//./\\.}"
NEWER_ENTRY="tavlo (9.9.9) bookworm; urgency=medium\n\n  * Next.\n\n -- A <a@example.org>  Mon, 01 Jan 2035 00:00:00 +0000\n\n"
OLDER_ENTRY="tavlo (0.9.0) bookworm; urgency=medium\n\n  * Before.\n\n -- A <a@example.org>  Thu, 01 Jan 2026 00:00:00 +0000"

# name | sed script on the changelog | sed script on the metainfo | "ok", or what the
# failure must say
cases=(
    "as shipped|||ok"
    "changelog's top entry another version|1s/($V)/(9.9.9)/||the changelog's top entry is 9.9.9"
    "changelog's top entry with a Debian revision|1s/($V)/($VERSION-1)/||the changelog's top entry is $VERSION-1"
    "changelog with a newer entry on top|1i $NEWER_ENTRY||the changelog's top entry is 9.9.9"
    "changelog with an older entry below|\$G;\$a $OLDER_ENTRY||ok"
    "changelog's first line no entry|1s/^tavlo /Tavlo /||the first line is no changelog entry"
    "changelog's top entry without its trailer|/^ -- /d||has no trailer line"
    "metainfo's newest release another version||s/<release version=\"$V\"/<release version=\"9.9.9\"/|the metainfo's newest release is \"9.9.9\""
    "metainfo with a newer release on top||s#<releases>#&<release version=\"9.9.9\" date=\"2035-01-01\"/>#|the metainfo's newest release is \"9.9.9\""
    "metainfo with an older release below||s#</release>#&<release version=\"0.9.0\" date=\"2026-01-01\"/>#|ok"
    "metainfo's release another day||s/\\(<release version=\"$V\" date=\"\\)[^\"]*/\\12000-01-01/|the metainfo's release says \"2000-01-01\""
    "metainfo without releases||/<releases>/,/<\\/releases>/d|no <release>"
)
failed=0
for row in "${cases[@]}"; do
    IFS='|' read -r name edit_changelog edit_metainfo expected <<<"$row"
    dir="$WORK/${name//[^A-Za-z]/_}"
    mkdir -p "$dir"
    sed -e "${edit_changelog:-p;d}" "$CHANGELOG" >"$dir/changelog"
    sed -e "${edit_metainfo:-p;d}" "$METAINFO" >"$dir/metainfo.xml"
    if cmake -DVERSION="$VERSION" -DCHANGELOG="$dir/changelog" -DMETAINFO="$dir/metainfo.xml" \
             -P "$SRC/cmake/Release.cmake" >"$dir/out" 2>&1; then
        got=ok
    else
        got="$(tr '\n' ' ' <"$dir/out" | tr -s ' ')"
    fi
    if [ "$expected" = ok ]; then
        [ "$got" = ok ]
    else
        [[ "$got" == *"$expected"* ]]
    fi || { echo "FAIL: $name: expected \"$expected\", got: $got" >&2; failed=$((failed + 1)); }
done
[ "$failed" -eq 0 ] || fail "$failed of ${#cases[@]} cases"

# The check is what configuring runs, before anything is looked for: a copy of the
# tree's build files with its changelog a version ahead stops there.
copy="$WORK/tree"
mkdir -p "$copy/packaging/debian" "$copy/data"
cp -r "$SRC/CMakeLists.txt" "$SRC/cmake" "$copy/"
cp "$METAINFO" "$copy/data/"
sed -e "1s/($V)/(9.9.9)/" "$CHANGELOG" >"$copy/packaging/debian/changelog"
if cmake -S "$copy" -B "$copy/build" -G Ninja >"$WORK/configure.log" 2>&1; then
    fail "a tree whose changelog says 9.9.9 configures"
fi
grep -q "The version is $VERSION, but the changelog's top entry is 9.9.9" <(tr '\n' ' ' <"$WORK/configure.log" | tr -s ' ') ||
    { cat "$WORK/configure.log" >&2; fail "configuring did not stop at the version check"; }
echo "1 passed, 0 failed"
