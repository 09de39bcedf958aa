#!/usr/bin/env bash
# `tavlo print --customer` as a nightly job runs it, over the demo database: the POs
# listed are those SQLite itself finds not extracted for the customer, in PO-number
# order, within the dates given; a real run prints (saves) and marks them, writes the
# history, and the next run finds nothing left; bad input changes nothing.
#   cli_print_customer.sh TAVLO
set -euo pipefail
TOOL="$1"
source "$(dirname "${BASH_SOURCE[0]}")/isolated_user.sh"
export LC_ALL=C.UTF-8
mkdir -p "$WORK/sheets"
DB="$WORK/demo.db"
"$TOOL" demo-db "$DB"
"$TOOL" settings set SERVER NAME "sqlite:$DB"
"$TOOL" settings set DIRSET POPATH "$WORK/sheets"
"$TOOL" settings set PRINTER Defprinter ""
q() { sqlite3 "$DB" "$1"; }
notExtracted="(伝票抽出 = 0 OR 伝票抽出 IS NULL)"
dump() { q "SELECT PO番号, 伝票抽出 FROM TBL_PO_H ORDER BY PO番号" | md5sum; }

# Every name of a code, then one name; a name that would break pasted SQL is a value.
for c in C001 C002 C003; do
    want="$(q "SELECT DISTINCT PO番号 FROM TBL_PO_H WHERE 得意先CD = '$c' AND $notExtracted ORDER BY PO番号")"
    got="$("$TOOL" print --customer "$c" --dry-run)" || fail "$c: exit $?"
    [ -n "$got" ] || fail "$c lists nothing"
    [ "$got" = "$want" ] || fail "$c lists '$got', SQLite '$want'"
done
name="$(q "SELECT 得意先名 FROM TBL_PO_H WHERE 得意先CD = 'C004' LIMIT 1")"
got="$("$TOOL" print --customer C004 --name "$name" --dry-run)" || fail "C004 by name: exit $?"
[ "$got" = "$(q "SELECT PO番号 FROM TBL_PO_H WHERE 得意先CD = 'C004'")" ] || fail "C004 by name lists '$got'"
[ "$(q "SELECT count(*) FROM TBL_PO_H")" -gt 0 ] || fail "the table is gone"

# The demo's dates are near today: the last ten days, both ends included.
from="$(date -d '-10 days' +%Y/%m/%d)"; to="$(date +%Y/%m/%d)"
want="$(q "SELECT PO番号 FROM TBL_PO_H WHERE 得意先CD = 'C001' AND $notExtracted AND date(PO発行日) BETWEEN date('now', '-10 days') AND date('now') ORDER BY PO番号")"
got="$("$TOOL" print --customer C001 --from "$from" --to "$to" --dry-run)" || fail "dates: exit $?"
[ "$got" = "$want" ] || fail "C001 $from..$to lists '$got', SQLite '$want'"

# Dates and flags as another program may have stored them: a PO is selected by the day
# its sheet prints, empty text is no date (like NULL) and an empty flag is not extracted;
# blanks are a value, so extracted.
q "INSERT INTO TBL_PO_H (PO番号, 得意先CD, 得意先名, PO発行日, 伝票抽出) VALUES
   ('T1', 'C9', '丙', '2026/12/10', 0), ('T2', 'C9', '丙', '2026-12-10 18:00:00', NULL),
   ('T3', 'C9', '丙', '2026-12-11T08:00:00', ''), ('T4', 'C9', '丙', '', 0),
   ('T5', 'C9', '丙', NULL, 0), ('T6', 'C9', '丙', '2026/12/10', 1),
   ('T7', 'C9', '丙', '2026/12/10', ' ')"
lists() { # WANT ARGS...
    local want="$1"; shift
    local got; got="$("$TOOL" print --customer C9 "$@" --dry-run | tr '\n' ' ')" || fail "C9 $*: exit $?"
    [ "$got" = "$want" ] || fail "C9 $* lists '$got', wanted '$want'"
}
lists "T1 T2 " --to 2026/12/10
lists "T3 " --from 2026/12/11
lists "T1 T2 " --from 2026/12/10 --to 2026/12/10
# The ISO form as well, and either form beside the other.
lists "T1 T2 " --from 2026-12-10 --to=2026-12-10
lists "T1 T2 T3 " --from 2026-12-10 --to 2026/12/11
lists "T1 T2 T3 T4 T5 "

# Bad input: a message, a non-zero exit, nothing printed or marked.
before="$(dump)"
expect() { # CODE ARGS...
    local code="$1"; shift
    set +e; "$TOOL" print "$@" >"$WORK/out" 2>"$WORK/err"; local got=$?; set -e
    [ "$got" = "$code" ] || fail "print $*: exit $got, wanted $code: $(cat "$WORK/err")"
    [ -s "$WORK/err" ] || fail "print $*: no message"
    [ ! -s "$WORK/out" ] || fail "print $*: listed $(cat "$WORK/out")"
}
expect 1 --customer NOSUCH --done --save-only
expect 1 --customer C001 --name "no such name" --done --save-only
# With no printer set a night's --done would mark POs nobody gets on paper.
expect 2 --customer C001 --done
grep -q -- '--save-only' "$WORK/err" || fail "the refusal does not name --save-only: $(cat "$WORK/err")"
# The later of two values would win unseen.
expect 2 --customer C001 --customer C002 --done --save-only
grep -q 'given more than once' "$WORK/err" || fail "a repeated option: $(cat "$WORK/err")"
expect 2 --customer C001 --from 2026/12/32 --done
expect 2 --customer C001 --from 2026-12/01 --done
expect 2 --customer C001 --to 2026-02-30 --done
expect 2 --customer C001 --from 2026/12/02 --to 2026/12/01 --done
expect 1 --customer C001 --done --pdf "$WORK/missing/out.pdf"
[ "$(dump)" = "$before" ] || fail "bad input changed the database"
[ -z "$(ls -A "$WORK/sheets")" ] || fail "bad input left sheets: $(ls -A "$WORK/sheets")"
[ ! -e "$XDG_STATE_HOME/tavlo/history.jsonl" ] || fail "bad input wrote history"

# The night itself, saving only and keeping each sheet's PDF: every listed PO saved with
# its PDF and marked, one history line each, and the run says nothing was printed; the
# next night has nothing to do.
"$TOOL" settings set DIRSET PDFCOPY 1
[ "$("$TOOL" settings get dirset pdfcopy)" = 1 ] || fail "PDFCOPY reads back as $("$TOOL" settings get dirset pdfcopy)"
listed="$("$TOOL" print --customer C002 --dry-run)"
"$TOOL" print --customer C002 --done --save-only 2>"$WORK/err" || fail "the run failed: $(cat "$WORK/err")"
n="$(echo "$listed" | wc -l)"
grep -q "^$n POs were saved, not printed (--save-only)\.\$" "$WORK/err" || fail "not said unprinted: $(cat "$WORK/err")"
# It ends with the batch window's summary, on one line.
tail -n 1 "$WORK/err" | grep -qxF "$n POs done. Sheets saved: $n (in \"$WORK/sheets\"), printed: 0, marked extracted: $n." ||
    fail "no summary last: $(cat "$WORK/err")"
[ "$(grep -c '保存だけの指定のため、印刷していません' "$XDG_STATE_HOME/tavlo/history.jsonl")" = "$n" ] || fail "history does not say unprinted"
for po in $listed; do
    [ -f "$WORK/sheets/$po.xls" ] || fail "no sheet for $po"
    pdfinfo "$WORK/sheets/$po.pdf" >/dev/null || fail "no PDF beside the sheet of $po"
    [ "$(q "SELECT 伝票抽出 FROM TBL_PO_H WHERE PO番号 = '$po'")" = 1 ] || fail "$po not marked"
done
[ "$(wc -l <"$XDG_STATE_HOME/tavlo/history.jsonl")" = "$(echo "$listed" | wc -l)" ] || fail "history: $(cat "$XDG_STATE_HOME/tavlo/history.jsonl")"
LC_ALL=ja_JP.UTF-8 "$TOOL" print --customer C002 --done --save-only 2>"$WORK/err" || fail "the second run failed: $(cat "$WORK/err")"
grep -q "まだ抽出済みでないPOはありません" "$WORK/err" || fail "second run: $(cat "$WORK/err")"
[ -z "$("$TOOL" print --customer C002 --dry-run)" ] || fail "the second night lists POs"
# A sheet saved for want of a printer is said at the end and in the history.
po="$(echo "$listed" | head -1)"
"$TOOL" print "$po" 2>"$WORK/err" || fail "a print with no printer set failed: $(cat "$WORK/err")"
grep -q '^1 PO was saved, not printed: no printer is set\.$' "$WORK/err" || fail "not said unprinted: $(cat "$WORK/err")"
tail -n 1 "$XDG_STATE_HOME/tavlo/history.jsonl" | grep -q 'プリンターが設定されていないため、印刷していません' || fail "the history does not say unprinted"
# Printed on a real queue: the summary counts it, in the command line's language.
"$TOOL" settings set PRINTER Defprinter "TavloPDF ON cups-pdf:/"
LC_ALL=ja_JP.UTF-8 "$TOOL" print "$po" 2>"$WORK/err" || fail "a print on TavloPDF failed: $(cat "$WORK/err")"
tail -n 1 "$WORK/err" | grep -qxF "1 件のPOを処理しました。シートの保存: 1 件（保存先「$WORK/sheets」）、印刷: 1 件、抽出済みにしたPO: 0 件。" ||
    fail "no Japanese summary of the print: $(cat "$WORK/err")"
"$TOOL" settings set PRINTER Defprinter ""
echo "passed"
