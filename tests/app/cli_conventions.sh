#!/usr/bin/env bash
# The executable's command-line conventions: --help and -h of the tool and of every
# command give the usage on the standard output with status 0; --version gives
# "tavlo VERSION"; a wrong command line gives a two-line hint on the error output with
# status 2. Japanese under a Japanese locale, English otherwise: the locale is taken by
# its name, so ja_JP.UTF-8 works here even where it was never generated. Neither the
# help nor the version needs a display or touches the settings, a database, the print
# history or an office.
#   cli_conventions.sh TAVLO VERSION
set -euo pipefail
TOOL="$1" VERSION="$2"
source "$(dirname "${BASH_SOURCE[0]}")/isolated_user.sh"
unset LC_ALL LC_MESSAGES LANGUAGE
mkdir -p "$XDG_CONFIG_HOME/tavlo"
# A store naming a database and a printer: whatever read it would show.
printf '[SERVER]\nNAME=sqlite:%s/po.db\n[PRINTER]\nDefprinter=TavloPDF\n' "$WORK" \
    >"$XDG_CONFIG_HOME/tavlo/tavlo.ini"
chmod 600 "$XDG_CONFIG_HOME/tavlo/tavlo.ini"
STORE="$(md5sum <"$XDG_CONFIG_HOME/tavlo/tavlo.ini")"

code=0
run() { # LANG ARGS... → $WORK/out, $WORK/err, $code
    local lang="$1"
    shift
    set +e
    env LANG="$lang" "$TOOL" "$@" >"$WORK/out" 2>"$WORK/err" </dev/null
    code=$?
    set -e
}
show() { echo "exit $code; out: $(head -c 400 "$WORK/out"); err: $(cat "$WORK/err")"; }

ENGLISH=(C C.UTF-8 en_US.UTF-8 de_DE.UTF-8)
JAPANESE=(ja_JP.UTF-8 ja_JP.eucJP)
usageWord() { case "$1" in ja*) echo "使い方: tavlo" ;; *) echo "Usage: tavlo" ;; esac; }

# The help of the tool and of each command, and what each must name.
HELPS=(
    "--help|settings print history --since --json demo-db --version --help"
    "-h|settings print history --since --json demo-db --version --help"
    "settings --help|get set --show SERVER NAME USERID PASSWORD DBNAME POPATH PDFCOPY Defprinter"
    "settings -h|get set --show"
    "settings get --help|get set --show"
    "settings set -h|get set --show"
    "print --help|--done --pdf --customer --name --from --to --dry-run --help"
    "print -h|--done --pdf --customer --dry-run"
    "print --customer C001 --help|--customer --dry-run"
    "history --help|--since --json --help"
    "history -h|--since --json"
    "demo-db --help|PATH sqlite:"
)
for lang in "${ENGLISH[@]}" "${JAPANESE[@]}"; do
    for entry in "${HELPS[@]}"; do
        IFS='|' read -r cmdline names <<<"$entry"
        # shellcheck disable=SC2086
        run "$lang" $cmdline
        [ "$code" = 0 ] || fail "LANG=$lang tavlo $cmdline: $(show)"
        [ ! -s "$WORK/err" ] || fail "LANG=$lang tavlo $cmdline wrote to the error output: $(show)"
        head -n1 "$WORK/out" | grep -q "^$(usageWord "$lang")" ||
            fail "LANG=$lang tavlo $cmdline: no usage first: $(show)"
        for name in $names; do
            grep -q -e "$name" "$WORK/out" || fail "LANG=$lang tavlo $cmdline does not name $name"
        done
        case "$lang" in
        ja*) grep -q -F 'します' "$WORK/out" || fail "LANG=$lang tavlo $cmdline: not Japanese" ;;
        *) if LC_ALL=C grep -q '[^ -~]' "$WORK/out"; then fail "LANG=$lang tavlo $cmdline: not English: $(show)"; fi ;;
        esac
    done
    run "$lang" --version
    [ "$code" = 0 ] && [ "$(cat "$WORK/out")" = "tavlo $VERSION" ] && [ ! -s "$WORK/err" ] ||
        fail "LANG=$lang tavlo --version: $(show)"
done

# A wrong command line: the problem and the hint at the command's help, nothing else.
WRONG=(
    "tavlo|--bogus"
    "tavlo|-x"
    "tavlo|bogus"
    "tavlo settings|settings"
    "tavlo settings|settings list"
    "tavlo settings|settings get SERVER"
    "tavlo settings|settings set SERVER NAME"
    "tavlo settings|settings get SERVER PASSWORD"
    "tavlo print|print"
    "tavlo print|print --bogus A1"
    "tavlo print|print --pdf"
    "tavlo print|print --dry-run A1"
    "tavlo print|print --customer C001 --from 2026/13/01"
    "tavlo print|print --customer C001 --name"
    "tavlo history|history --bogus"
    "tavlo history|history --since"
    "tavlo demo-db|demo-db"
    "tavlo demo-db|demo-db a b"
    "tavlo demo-db|demo-db --bogus"
)
for lang in C en_US.UTF-8 ja_JP.UTF-8; do
    for entry in "${WRONG[@]}"; do
        IFS='|' read -r prefix cmdline <<<"$entry"
        # shellcheck disable=SC2086
        run "$lang" $cmdline
        [ "$code" = 2 ] || fail "LANG=$lang tavlo $cmdline: $(show)"
        [ ! -s "$WORK/out" ] || fail "LANG=$lang tavlo $cmdline wrote to the output: $(show)"
        [ "$(wc -l <"$WORK/err")" = 2 ] || fail "LANG=$lang tavlo $cmdline: not a short hint: $(show)"
        head -n1 "$WORK/err" | grep -q "^$prefix: ." || fail "LANG=$lang tavlo $cmdline: $(show)"
        case "$lang" in
        ja*) want="詳しくは「$prefix --help」で使い方を見てください。" ;;
        *) want="Try '$prefix --help' for more information." ;;
        esac
        [ "$(tail -n1 "$WORK/err")" = "$want" ] || fail "LANG=$lang tavlo $cmdline: $(show)"
    done
done
run C print --bogus A1
[ "$(head -n1 "$WORK/err")" = "tavlo print: unknown option: --bogus" ] || fail "English problem: $(show)"
run ja_JP.UTF-8 print --bogus A1
[ "$(head -n1 "$WORK/err")" = "tavlo print: 不明なオプションです: --bogus" ] || fail "Japanese problem: $(show)"

# The locale of messages as setlocale reads it: LC_ALL, then LC_MESSAGES, then LANG.
lead() { set +e; env "$@" "$TOOL" --help 2>/dev/null | head -n1 | cut -d: -f1; set -e; }
[ "$(lead LANG=C LC_ALL=ja_JP.UTF-8)" = 使い方 ] || fail "LC_ALL does not win over LANG"
[ "$(lead LANG=ja_JP.UTF-8 LC_ALL=C)" = Usage ] || fail "LC_ALL=C does not win over LANG"
[ "$(lead LANG=C LC_MESSAGES=ja_JP.UTF-8)" = 使い方 ] || fail "LC_MESSAGES does not win over LANG"
[ "$(lead LANG=ja_JP.UTF-8 LC_MESSAGES=en_US.UTF-8)" = Usage ] || fail "LC_MESSAGES does not win over LANG"
[ "$(lead LANG=ja_JP.UTF-8 LC_ALL=)" = 使い方 ] || fail "an empty LC_ALL counts as set"

# Nothing above read or wrote a thing of the user's.
[ "$(md5sum <"$XDG_CONFIG_HOME/tavlo/tavlo.ini")" = "$STORE" ] || fail "the store changed"
[ "$(ls -A "$XDG_CONFIG_HOME/tavlo")" = tavlo.ini ] || fail "the store's folder changed: $(ls -A "$XDG_CONFIG_HOME/tavlo")"
[ ! -e "$WORK/po.db" ] || fail "a database was made"
[ ! -e "$XDG_DATA_HOME" ] || fail "the key's folder was made"
[ ! -e "$XDG_STATE_HOME" ] || fail "a print history was written"
[ -z "$(ls -A "$TMPDIR")" ] || fail "an office left its folder: $(ls -A "$TMPDIR")"

# The windows without a display: told in the locale's language, status 2.
run C
[ "$code" = 2 ] && grep -q '^There is no display' "$WORK/err" && grep -q 'xvfb-run -a' "$WORK/err" ||
    fail "no display, English: $(show)"
run ja_JP.UTF-8
[ "$code" = 2 ] && grep -q '^画面がありません' "$WORK/err" || fail "no display, Japanese: $(show)"

# The commands' own messages follow the locale; what the system below says stays its own.
run C demo-db "$WORK/po.db"
[ "$code" = 0 ] || fail "demo-db: $(show)"
run C demo-db "$WORK/po.db"
[ "$code" = 1 ] && grep -q '^Cannot create the demo database\.$' "$WORK/err" &&
    grep -q '^Error number: [0-9]' "$WORK/err" || fail "demo-db over a file, English: $(show)"
run ja_JP.UTF-8 demo-db "$WORK/po.db"
[ "$code" = 1 ] && grep -q '^デモデータベースを作成できません。$' "$WORK/err" &&
    grep -q '^エラー番号: [0-9]' "$WORK/err" || fail "demo-db over a file, Japanese: $(show)"
run C print --customer NOSUCH --dry-run
[ "$code" = 1 ] && grep -q '^There are no POs of customer code "NOSUCH"\.' "$WORK/err" ||
    fail "unknown customer, English: $(show)"
run ja_JP.UTF-8 print --customer NOSUCH --dry-run
[ "$code" = 1 ] && grep -q '^得意先CD「NOSUCH」のPOはありません。' "$WORK/err" ||
    fail "unknown customer, Japanese: $(show)"
run C print --customer C001 --dry-run
[ "$code" = 0 ] && [ -s "$WORK/out" ] && [ ! -s "$WORK/err" ] || fail "listing: $(show)"
run C settings get SERVER PASSWORD
[ "$code" = 2 ] && grep -q '^tavlo settings: the password is not shown' "$WORK/err" ||
    fail "password not shown, English: $(show)"
echo "1 passed, 0 failed"
