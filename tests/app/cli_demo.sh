#!/usr/bin/env bash
# The demo database the run script starts the tool on.
set -euo pipefail
TOOL="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
"$TOOL" demo-db "$WORK/demo.db"
q() { sqlite3 "$WORK/demo.db" "$1"; }
[ "$(q "SELECT count(DISTINCT 得意先CD) FROM TBL_PO_H")" -ge 3 ] || fail "too few customers"
[ "$(q "SELECT count(*) FROM TBL_PO_H WHERE 得意先名 IS NULL OR 得意先名 = ''")" -ge 1 ] || fail "no customer without name"
for n in 0 1 3 20 21 45; do
    [ "$(q "SELECT count(*) FROM (SELECT h.PO番号 FROM TBL_PO_H h LEFT JOIN TBL_PO_M m ON m.PO番号 = h.PO番号 GROUP BY h.PO番号 HAVING count(m.PO行) = $n)")" -ge 1 ] || fail "no PO of $n lines"
done
[ "$(q "SELECT count(*) FROM TBL_PO_H WHERE 伝票抽出 IN (1, 2)")" -ge 2 ] || fail "no extracted POs"
[ "$(q "SELECT count(*) FROM TBL_PO_H WHERE PO発行日 >= date('now', '-31 days') AND (伝票抽出 = 0 OR 伝票抽出 IS NULL)")" -ge 3 ] || fail "default search finds too little"
# Lines are not stored in line order.
[ "$(q "SELECT group_concat(PO行) FROM (SELECT PO行 FROM TBL_PO_M WHERE PO番号 = 'PO-2026-0001' LIMIT 3)")" != "1,2,3" ] || fail "lines stored in order"
if "$TOOL" demo-db "$WORK/demo.db" 2>/dev/null; then fail "overwrote an existing database"; fi
echo "1 passed, 0 failed"
