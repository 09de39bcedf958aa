#!/usr/bin/env bash
# A sheet folder an office shares the usual way (root:GROUP 2775), used by two real
# accounts of that group with the real tool and office: what one prints the other
# can print again, each file carrying the folder's group; a file or link one of them
# planted at a name the tool writes hands on none of its mode and is never written
# through, for the sheets, their PDFs and one PDF of a batch; each appends its
# records to a file of its own in the office's shared history folder, and each one's
# `tavlo history` shows both. The accounts and the
# group are made for the test and removed again, so it needs root (status 77, a
# skip, otherwise).
#   cli_shared_folder.sh TAVLO
set -euo pipefail
TOOL="$1"
[ "$(id -u)" = 0 ] || { echo "skipped: making accounts needs root"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

WORK="$(mktemp -d)"
tag="tvl$$"
GROUP="$tag-office" A="$tag-a" B="$tag-b"
cleanup() {
    userdel -f "$A" 2>/dev/null || true
    userdel -f "$B" 2>/dev/null || true
    for g in "$GROUP" "$A" "$B"; do groupdel "$g" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT
groupadd --system "$GROUP"
for u in "$A" "$B"; do
    useradd --system --no-create-home --home-dir "$WORK/$u" --shell /usr/sbin/nologin \
            --user-group --groups "$GROUP" "$u"
    mkdir -m 0700 "$WORK/$u"
    chown "$u:" "$WORK/$u"
done
chmod 0755 "$WORK"

# The tool and its template where the accounts can reach them, whatever folder the
# build tree lies in.
mkdir -p "$WORK/bin"
cp "$TOOL" "$WORK/bin/tavlo"
cp -r "$(dirname "$TOOL")/XLSDEF" "$WORK/bin/"
chmod -R a+rX "$WORK/bin"

# The office's database and the shared sheet folder, both the group's, and the
# office's shared history folder, sticky as well: no one removes another's record.
mkdir -m 2775 "$WORK/db" "$WORK/share" "$WORK/history"
chgrp "$GROUP" "$WORK/db" "$WORK/share" "$WORK/history"
chmod 2775 "$WORK/db" "$WORK/share"
chmod 3775 "$WORK/history"
DB="$WORK/db/office.db"
"$WORK/bin/tavlo" demo-db "$DB" >/dev/null
chgrp "$GROUP" "$DB"
chmod 0664 "$DB"
S="$WORK/share"

# as USER UMASK ARGS...: the tool as that account, in a session of its own.
as() {
    local user="$1" mask="$2" home="$WORK/$1"
    shift 2
    runuser -u "$user" -- env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 HOME="$home" \
        XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
        XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
        XDG_CONFIG_DIRS="$home/no-system" TMPDIR="$home" \
        sh -c 'umask "$1"; shift; exec "$@"' sh "$mask" "$WORK/bin/tavlo" "$@"
}
for u in "$A" "$B"; do
    as "$u" 002 settings set SERVER NAME "sqlite:$DB"
    as "$u" 002 settings set DIRSET POPATH "$S"
    as "$u" 002 settings set DIRSET PDFCOPY 1
    as "$u" 002 settings set PRINTER Defprinter ""
    as "$u" 002 settings set HISTORY SharedFolder "$WORK/history"
done
# owner:group mode of a name, not following a link
meta() { stat -c '%U:%G %a %F' "$1"; }
expectMeta() { # PATH WANTED WHAT
    [ "$(meta "$1")" = "$2" ] || fail "$3: $(meta "$1"), wanted $2"
}
run() { # WHAT USER UMASK ARGS...
    local what="$1"
    shift
    as "$@" >"$WORK/out" 2>"$WORK/err" || fail "$what: exit $?: $(cat "$WORK/err")"
}

# A prints a PO; B, a colleague in the group, prints it again and replaces both
# files, which stay the group's.
PO=PO-2026-0001
run "A prints $PO" "$A" 002 print "$PO"
for f in "$S/$PO.xls" "$S/$PO.pdf"; do
    expectMeta "$f" "$A:$GROUP 664 regular file" "A's first print"
done
run "B prints $PO again" "$B" 002 print "$PO"
for f in "$S/$PO.xls" "$S/$PO.pdf"; do
    expectMeta "$f" "$B:$GROUP 664 regular file" "B's print over A's"
done
pdfinfo "$S/$PO.pdf" >/dev/null || fail "B's PDF of $PO is no PDF"

# B plants files open to every account at the names A's next print writes: A's
# files get the mode A's umask gives, never B's 0666.
PO=PO-2026-0003
for f in "$S/$PO.xls" "$S/$PO.pdf" "$S/batch.pdf"; do
    runuser -u "$B" -- sh -c 'umask 0; echo planted >"$1"' sh "$f"
    expectMeta "$f" "$B:$GROUP 666 regular file" "the planted file"
done
run "A prints $PO over B's files" "$A" 022 print "$PO"
for f in "$S/$PO.xls" "$S/$PO.pdf"; do
    expectMeta "$f" "$A:$GROUP 644 regular file" "A's print over B's 0666 file"
done
run "A joins a PDF over B's file" "$A" 022 print --pdf "$S/batch.pdf" "$PO"
expectMeta "$S/batch.pdf" "$A:$GROUP 644 regular file" "A's PDF over B's 0666 file"
# A's own file keeps the mode A gave it.
chmod 0640 "$S/batch.pdf"
run "A joins the PDF again" "$A" 022 print --pdf "$S/batch.pdf" "$PO"
expectMeta "$S/batch.pdf" "$A:$GROUP 640 regular file" "A's PDF over A's own 0640 file"

# B links the next PDF's name to A's settings: A's run replaces the link, and
# A's settings stay as they were.
ini="$WORK/$A/config/tavlo/tavlo.ini"
[ -f "$ini" ] || fail "A has no settings file at $ini"
before="$(md5sum <"$ini")"
runuser -u "$B" -- ln -s "$ini" "$S/linked.pdf"
PO=PO-2026-0006
run "A joins a PDF at B's link" "$A" 022 print --done --pdf "$S/linked.pdf" "$PO"
[ "$(md5sum <"$ini")" = "$before" ] || fail "A's settings were written through B's link"
expectMeta "$S/linked.pdf" "$A:$GROUP 644 regular file" "the PDF at B's link"
pdfinfo "$S/linked.pdf" >/dev/null || fail "no PDF at B's link"
[ "$(sqlite3 "$DB" "SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = '$PO'")" = 1 ] || fail "$PO not marked"

# Each account appended to a file of its own in the shared history, the folder's
# group's, readable by the group and written by no one else; each one's history
# shows the other's records of the PO too, with who and where.
host="$(hostname)"
for u in "$A" "$B"; do
    expectMeta "$WORK/history/$u@$host.jsonl" "$u:$GROUP 644 regular file" "$u's shared history"
done
run "A's history" "$A" 022 history --json PO-2026-0001
[ "$(grep -c "\"user\":\"$B\"" "$WORK/out")" = 1 ] || fail "A's history lacks B's print: $(cat "$WORK/out")"
[ "$(grep -c "\"user\":\"$A\"" "$WORK/out")" = 1 ] || fail "A's history shows A's print not once: $(cat "$WORK/out")"
head -1 "$WORK/out" | grep -q "\"user\":\"$A\"" || fail "A's history out of time order: $(cat "$WORK/out")"
run "B's history table" "$B" 022 history PO-2026-0001
grep -q " $A@$host " "$WORK/out" || fail "B's table does not name A: $(cat "$WORK/out")"

# Nothing of either run is left in the shared folder.
left="$(find "$S" -mindepth 1 -name '.*')"
[ -z "$left" ] || fail "left in the shared folder: $left"
echo "passed"
