#!/usr/bin/env bash
# `tavlo history` over a history as the tool writes it: a table that lines up in a
# terminal (double-width characters counted by Python's own tables), local times, the
# newest last, a torn line skipped with a note; --json gives the stored lines byte for
# byte; --since picks by local date; bad input is refused with exit 2.
#   cli_history.sh COMMAND...   (e.g. path/to/tavlo history)
set -euo pipefail
# The command's own messages as a Japanese locale has them (read from the name: the
# locale need not be generated).
CMD=(env LC_ALL=ja_JP.UTF-8 "$@")
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export XDG_STATE_HOME="$WORK/state" HOME="$WORK/home" TZ=Asia/Tokyo LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_STATE_HOME/tavlo"
chmod 0700 "$XDG_STATE_HOME/tavlo"
H="$XDG_STATE_HOME/tavlo/history.jsonl"
fail() { echo "FAIL: $*" >&2; exit 1; }

{
    # 11/30 23:59:59 in Tokyo.
    printf '%s\n' '{"time":"2026-11-30T23:59:59+09:00","user":"clerk","host":"pc1","po":"PO-2026-0001","file":"/srv/シート/PO-2026-0001.xls","sha256":"'"$(printf a | sha256sum | cut -c1-64)"'","printer":"TavloPDF","job":17,"pdf":null,"marked":true,"result":"ok","message":"シートを保存しました。「TavloPDF」に印刷しました（ジョブ 17）。抽出済みにしました。"}'
    printf '%s\n' '{"time":"2026-12-01T00:00:00+09:00","user":"clerk","host":"pc1","po":"発注-全角ＡＢ","file":"/srv/シート/発注-全角ＡＢ.xls","sha256":null,"printer":"","job":null,"pdf":null,"marked":false,"result":"9105","message":"シートを保存しました。エラー 9105: プリンター「TavloGone」がありません。"}'
    # Torn by a full disk.
    printf '%s\n' '{"time":"2026-12-01T10:00:00+09:00","user":"clerk","host":"pc1","po":"PO-20'
    # 11/30 16:30 UTC is 12/01 01:30 in Tokyo.
    printf '%s\n' '{"time":"2026-11-30T16:30:00+00:00","user":"clerk","host":"pc2","po":"PO-2026-0001","file":"/srv/シート/PO-2026-0001.xls","sha256":null,"printer":"","job":null,"pdf":null,"marked":false,"result":"ok","message":"シートを保存しました。"}'
} >"$H"
chmod 0600 "$H"

"${CMD[@]}" >"$WORK/table" 2>"$WORK/err" || fail "table: exit $?"
grep -q '3 行目' "$WORK/err" || fail "no note on the torn line: $(cat "$WORK/err")"
[ "$(wc -l <"$WORK/table")" = 4 ] || fail "table rows: $(cat "$WORK/table")"
sed -n 2p "$WORK/table" | grep -q '^2026/11/30 23:59:59  clerk@pc1 \+PO-2026-0001 \+成功 ' || fail "row 1: $(sed -n 2p "$WORK/table")"
sed -n 3p "$WORK/table" | grep -q '^2026/12/01 00:00:00  clerk@pc1 \+発注-全角ＡＢ  エラー 9105' || fail "row 2: $(sed -n 3p "$WORK/table")"
sed -n 4p "$WORK/table" | grep -q '^2026/12/01 01:30:00  clerk@pc2 \+PO-2026-0001' || fail "row 3 not in local time, or not last"
grep -q 'TavloPDF \+17 ' "$WORK/table" || fail "printer and job"
grep -q '/srv/シート/PO-2026-0001.xls$' "$WORK/table" || fail "file column"
# Every column starts at the same terminal column in every row.
python3 - "$WORK/table" <<'PY' || fail "columns do not line up: $(cat "$WORK/table")"
import re, sys, unicodedata
def width(s):
    return sum(0 if unicodedata.combining(c) else 2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in s)
starts = []
for row in open(sys.argv[1], encoding="utf-8").read().splitlines():
    starts.append([width(row[:m.start()]) for m in re.finditer(r"(?:^|(?<=  ))\S", row)])
sys.exit(0 if all(s == starts[0] for s in starts) and len(starts[0]) == 8 else 1)
PY

"${CMD[@]}" --json >"$WORK/json" 2>/dev/null || fail "--json: exit $?"
sed -n '1p;2p;4p' "$H" | cmp -s - "$WORK/json" || fail "--json differs from the stored lines"

"${CMD[@]}" --since 2026/12/01 --json >"$WORK/since" 2>/dev/null || fail "--since: exit $?"
sed -n '2p;4p' "$H" | cmp -s - "$WORK/since" || fail "--since 2026/12/01: $(cat "$WORK/since")"
"${CMD[@]}" PO-2026-0001 --json >"$WORK/po" 2>/dev/null || fail "PO: exit $?"
sed -n '1p;4p' "$H" | cmp -s - "$WORK/po" || fail "by PO: $(cat "$WORK/po")"
# The ISO form names the same day.
"${CMD[@]}" --since=2026-12-01 --json >"$WORK/iso" 2>/dev/null || fail "--since ISO: exit $?"
cmp -s "$WORK/since" "$WORK/iso" || fail "--since 2026-12-01: $(cat "$WORK/iso")"
"${CMD[@]}" 発注-全角ＡＢ --since 2026/12/01 >"$WORK/both" 2>/dev/null || fail "PO and --since"
[ "$(wc -l <"$WORK/both")" = 2 ] || fail "PO and --since: $(cat "$WORK/both")"

for bad in "--since 2026/13/01" "--since 2026-13-01" "--since 2026/12-01" "--since 20261201" "--since yesterday" "--since" "--today"; do
    set +e
    # shellcheck disable=SC2086
    "${CMD[@]}" $bad >"$WORK/out" 2>"$WORK/err"
    code=$?
    set -e
    [ "$code" = 2 ] || fail "$bad: exit $code"
    [ ! -s "$WORK/out" ] || fail "$bad printed: $(cat "$WORK/out")"
    grep -q '「tavlo history --help」' "$WORK/err" || fail "$bad: no hint at the help"
done
"${CMD[@]}" --since 2026/13/01 2>"$WORK/err" && fail "a bad date was taken"
grep -q '「2026/13/01」は日付ではありません' "$WORK/err" || fail "bad date message: $(cat "$WORK/err")"

# Nothing recorded yet: no rows, a word on stderr, success.
XDG_STATE_HOME="$WORK/none" "${CMD[@]}" >"$WORK/out" 2>"$WORK/err" || fail "empty history: exit $?"
[ ! -s "$WORK/out" ] || fail "empty history printed rows"
grep -q '該当する印刷履歴はありません' "$WORK/err" || fail "empty history not said"

# A value that would steer a terminal (a CSI, a bidi override) reaches a terminal as
# JSON's own \uXXXX under --json, and a pipe as stored.
python3 - "$H" <<'PY'
import sys
with open(sys.argv[1], "a", encoding="utf-8") as f:
    f.write('{"time":"2026-12-02T00:00:00+09:00","po":"A\u009b2J\u202eB","result":"ok"}\n')
PY
"${CMD[@]}" --json --since 2026/12/02 >"$WORK/piped" 2>/dev/null || fail "--json into a pipe"
grep -q "$(printf 'A\302\2332J\342\200\256B')" "$WORK/piped" || fail "a pipe did not get the line as stored"
python3 - "${CMD[@]}" --json --since 2026/12/02 <<'PY' || fail "--json on a terminal passed a steering character"
import os, pty, subprocess, sys
master, slave = pty.openpty()
p = subprocess.Popen(sys.argv[1:], stdout=slave, stderr=subprocess.DEVNULL)
os.close(slave)
out = b""
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
p.wait()
shown = out.decode("utf-8")
sys.exit(0 if p.returncode == 0 and '"po":"A\\u009b2J\\u202eB"' in shown
         and "\u009b" not in shown and "\u202e" not in shown else 1)
PY
# A PO number of 100,000 characters (written before such arguments were refused)
# widens no table: it is cut with "…", the JSON keeps it whole.
python3 - "$H" <<'PY'
import sys
with open(sys.argv[1], "a", encoding="utf-8") as f:
    f.write('{"time":"2026-12-03T00:00:00+09:00","po":"' + "7" * 100000 + '","result":"13"}\n')
PY
"${CMD[@]}" --since 2026/12/01 >"$WORK/table" 2>/dev/null || fail "table with a long PO"
[ "$(awk '{ print length($0) }' "$WORK/table" | sort -n | tail -1)" -lt 250 ] || fail "a row is $(awk '{ print length($0) }' "$WORK/table" | sort -n | tail -1) wide"
grep -q '7…  エラー 13' "$WORK/table" || fail "the long PO is not cut: $(cut -c1-120 "$WORK/table")"
[ "$("${CMD[@]}" --json --since 2026/12/03 | tr -cd 7 | wc -c)" = 100000 ] || fail "the JSON cut the PO"
"${CMD[@]}" --json --json 2>"$WORK/err" >/dev/null && fail "--json twice was taken"
grep -q '一度だけ' "$WORK/err" || fail "--json twice: $(cat "$WORK/err")"

# The office's shared history folder: the user's own records and every colleague's
# file there, merged in time order with who and where; a line stored both privately
# and in the desktop's own shared file is shown once. A link, a file not named for
# its owner and a colleague's line for another user are passed over with a note.
TOOL="$1"
me="$(id -un)" host="$(hostname)"
SH="$WORK/share"
mkdir -m 1777 "$SH"
export XDG_CONFIG_HOME="$WORK/config" XDG_CONFIG_DIRS="$WORK/sys"
rec() { # TIME USER HOST PO JOB
    printf '{"time":"%s","user":"%s","host":"%s","po":"%s","file":"","sha256":null,"printer":"TavloPDF","job":%s,"pdf":null,"marked":false,"result":"ok","message":""}\n' "$@"
}
S2="$WORK/state2"
mkdir -p -m 0700 "$S2/tavlo"
rec 2026-12-05T10:00:00+09:00 "$me" "$host" PO-S-1 21 >"$S2/tavlo/history.jsonl"
chmod 0600 "$S2/tavlo/history.jsonl"
cp "$S2/tavlo/history.jsonl" "$SH/$me@$host.jsonl"
colleague=""
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
    colleague=nobody
    {
        rec 2026-12-05T09:00:00+09:00 nobody pc9 PO-S-1 7
        rec 2026-12-05T09:30:00+09:00 boss pc9 PO-S-2 8
        rec 2026-12-05T11:00:00+09:00 nobody pc9 'PO-\u001b[2J' 9
    } >"$SH/nobody@pc9.jsonl"
    chown nobody "$SH/nobody@pc9.jsonl"
fi
rec 2026-12-05T09:10:00+09:00 someone pc7 PO-S-1 3 >"$SH/someone@pc7.jsonl"
chown 0 "$SH/someone@pc7.jsonl"
ln -s "$S2/tavlo/history.jsonl" "$SH/linked@pc8.jsonl"
"$TOOL" settings set HISTORY SharedFolder "$SH" >/dev/null || fail "settings set HISTORY SharedFolder"
XDG_STATE_HOME="$S2" "${CMD[@]}" --json >"$WORK/merged" 2>"$WORK/err" || fail "merged --json: exit $?"
if [ -n "$colleague" ]; then
    [ "$(grep -o '"job":[0-9]*' "$WORK/merged" | tr '\n' ' ')" = '"job":7 "job":21 "job":9 ' ] ||
        fail "merged in time order, the own record once: $(cat "$WORK/merged")"
    grep -q '2 行目は持ち主（nobody）ではないユーザーの記録' "$WORK/err" || fail "no note on a line for another user: $(cat "$WORK/err")"
else
    [ "$(grep -c . "$WORK/merged")" = 1 ] || fail "the own record not once: $(cat "$WORK/merged")"
fi
grep -q 'linked@pc8.jsonl」はシンボリックリンクのため' "$WORK/err" || fail "link not noted: $(cat "$WORK/err")"
grep -q 'someone@pc7.jsonl」は持ち主（root）の名前のファイルではないため' "$WORK/err" || fail "misnamed file not noted: $(cat "$WORK/err")"
XDG_STATE_HOME="$S2" "${CMD[@]}" >"$WORK/table" 2>/dev/null || fail "merged table: exit $?"
grep -q "^2026/12/05 10:00:00  $me@$host " "$WORK/table" || fail "own row: $(cat "$WORK/table")"
if [ -n "$colleague" ]; then
    grep -q '^2026/12/05 09:00:00  nobody@pc9 \+PO-S-1 ' "$WORK/table" || fail "colleague's row: $(cat "$WORK/table")"
    grep -q 'PO-U+001B\[2J' "$WORK/table" || fail "a colleague's control character reached the table: $(cat -v "$WORK/table")"
    [ "$(wc -l <"$WORK/table")" = 4 ] || fail "merged table rows: $(cat "$WORK/table")"
fi
# A shared folder out of reach (a share not mounted) costs only its records, with a
# note.
"$TOOL" settings set HISTORY SharedFolder "$WORK/not-mounted" >/dev/null
XDG_STATE_HOME="$S2" "${CMD[@]}" --json >"$WORK/merged" 2>"$WORK/err" || fail "folder out of reach: exit $?"
[ "$(grep -c . "$WORK/merged")" = 1 ] || fail "folder out of reach: $(cat "$WORK/merged")"
grep -q '共有の印刷履歴フォルダ「.*/not-mounted」を開けません' "$WORK/err" || fail "folder out of reach not noted: $(cat "$WORK/err")"
# An administrator's default names the folder as well; the user's own empty value
# wins over it.
"$TOOL" settings unset HISTORY SharedFolder >/dev/null
mkdir -p "$WORK/sys/tavlo"
printf '[HISTORY]\nSharedFolder=%s\n' "$SH" >"$WORK/sys/tavlo/tavlo.ini"
XDG_STATE_HOME="$S2" "${CMD[@]}" PO-S-1 --json >"$WORK/merged" 2>/dev/null || fail "default folder: exit $?"
[ -z "$colleague" ] || [ "$(grep -c . "$WORK/merged")" = 2 ] || fail "the admin's folder not read: $(cat "$WORK/merged")"
"$TOOL" settings set HISTORY SharedFolder "" >/dev/null
XDG_STATE_HOME="$S2" "${CMD[@]}" --json >"$WORK/merged" 2>"$WORK/err" || fail "own empty value: exit $?"
[ "$(grep -c . "$WORK/merged")" = 1 ] && [ ! -s "$WORK/err" ] || fail "an empty folder of the user's still read the share: $(cat "$WORK/merged" "$WORK/err")"
unset XDG_CONFIG_HOME XDG_CONFIG_DIRS

# A link planted at the history's name is not read through.
mv "$H" "$WORK/elsewhere.jsonl"
ln -s "$WORK/elsewhere.jsonl" "$H"
set +e
"${CMD[@]}" >"$WORK/out" 2>"$WORK/err"
code=$?
set -e
[ "$code" = 1 ] || fail "history through a link: exit $code"
grep -q 'シンボリックリンク' "$WORK/err" || fail "link not named: $(cat "$WORK/err")"

# A mark taken back in the result list reads as such in the mark column.
mkdir -p "$WORK/undo/tavlo"
chmod 0700 "$WORK/undo/tavlo"
printf '%s\n' '{"time":"2026-12-02T09:00:00+09:00","user":"clerk","host":"pc1","po":"PO-2026-0001","file":"","sha256":null,"printer":"","job":null,"pdf":null,"marked":false,"unmarked":true,"result":"ok","message":"抽出済を戻しました（未抽出にしました）。"}' >"$WORK/undo/tavlo/history.jsonl"
chmod 0600 "$WORK/undo/tavlo/history.jsonl"
XDG_STATE_HOME="$WORK/undo" "${CMD[@]}" >"$WORK/out" 2>"$WORK/err" || fail "unmarked: exit $?"
sed -n 2p "$WORK/out" | grep -q ' 戻し ' || fail "unmarked row: $(cat "$WORK/out")"
echo "1 passed, 0 failed"
