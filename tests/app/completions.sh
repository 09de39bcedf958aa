#!/usr/bin/env bash
# The shell completions as bash (with Debian's bash-completion) and zsh (compinit)
# load them: what each offers for a table of command lines, and that both offer
# exactly the commands, options, settings sections and keys the tool's own help lists.
#   completions.sh TAVLO BASH_COMPLETION ZSH_COMPLETION
set -euo pipefail
TOOL="$(realpath "$1")" BASH_FILE="$(realpath "$2")" ZSH_FILE="$(realpath "$3")"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/isolated_user.sh"
export LC_ALL=C.UTF-8
[ -f /usr/share/bash-completion/bash_completion ] || fail "bash-completion is not installed"
command -v zsh >/dev/null || fail "zsh is not installed"

# Where each shell looks for a completion by the command's name.
export BASH_COMPLETION_USER_DIR="$WORK/bash-completion"
mkdir -p "$BASH_COMPLETION_USER_DIR/completions" "$WORK/zsh"
cp "$BASH_FILE" "$BASH_COMPLETION_USER_DIR/completions/tavlo"
cp "$ZSH_FILE" "$WORK/zsh/_tavlo"
zsh -n "$WORK/zsh/_tavlo" || fail "the zsh completion does not parse"

# A folder to complete file names in.
FILES="$WORK/files"
mkdir -p "$FILES/sub"
touch "$FILES/a.pdf" "$FILES/b.txt"
cd "$FILES"

# offered SHELL LINE...: for each line, the words offered, sorted, on a line.
offered() {
    local shell="$1" line
    shift
    if [ "$shell" = bash ]; then
        printf '%s\n' "$@" | bash --norc --noprofile "$HERE/completion_capture.bash"
    else
        for line in "$@"; do
            timeout 30 zsh -f "$HERE/completion_capture.zsh" "$WORK/zsh" "$line" | sort -u | tr '\n' ' ' |
                sed 's/ $//'
            echo
        done
    fi
}

# LINE|WORDS OFFERED[|WORDS ZSH OFFERS, where it differs: where nothing else can come,
# zsh offers the options that still can]. The printer is CUPS's own queue list
# (lpstat -e).
queues="$(lpstat -e 2>/dev/null | sort | tr '\n' ' ' | sed 's/ $//')"
[ -n "$queues" ] || fail "no CUPS queue to complete (scripts/start-cups.sh)"
first_queue="${queues%% *}"
cases=(
    "tavlo |demo-db history print settings"
    "tavlo -|--help --version -h"
    "tavlo pr|print"
    "tavlo print --|--customer --done --dry-run --from --help --name --pdf --save-only --to"
    "tavlo print --done --d|--dry-run"
    "tavlo print --save-only --p|"
    "tavlo print --pdf out.pdf --s|"
    "tavlo print --pdf |a.pdf sub"
    "tavlo print --pdf=|a.pdf sub"
    "tavlo print --customer |"
    "tavlo print --customer C001 --from |"
    "tavlo print -- --|"
    "tavlo history --|--help --json --since"
    "tavlo history --since |"
    "tavlo history --json PO-1 --s|--since"
    "tavlo settings |get set unset"
    "tavlo settings get |DATABASE DIRSET HISTORY PRINT PRINTER SERVER"
    "tavlo settings get ser|SERVER"
    "tavlo settings unset Print|PRINT PRINTER"
    "tavlo settings get server |NAME PASSWORD USERID"
    "tavlo settings set printer def|DefPrinter"
    "tavlo settings get history sh|SharedFolder"
    "tavlo settings get --show |DATABASE DIRSET HISTORY PRINT PRINTER SERVER"
    "tavlo settings get SERVER PASSWORD --|--show --show-origin"
    "tavlo settings get SERVER NAME --show --|--show-origin"
    "tavlo settings set DIRSET PDFCOPY |0 1"
    "tavlo settings set DIRSET POPATH |sub"
    "tavlo settings set HISTORY SharedFolder |sub"
    "tavlo settings set PRINTER DefPrinter ${first_queue:0:3}|$first_queue"
    "tavlo settings set SERVER PASSWORD |"
    "tavlo settings unset DIRSET POPATH |"
    "tavlo settings frob |"
    "tavlo demo-db |a.pdf b.txt sub"
    "tavlo demo-db x.db ||--help -h"
    "tavlo frob |"
)
lines=() expected_bash=() expected_zsh=()
for case in "${cases[@]}"; do
    IFS='|' read -r line bash_words zsh_words <<<"$case"
    lines+=("$line") expected_bash+=("$bash_words") expected_zsh+=("${zsh_words:-$bash_words}")
done
for shell in bash zsh; do
    mapfile -t got < <(offered "$shell" "${lines[@]}")
    declare -n expected="expected_$shell"
    for i in "${!lines[@]}"; do
        [ "${got[i]-<nothing>}" = "${expected[i]}" ] ||
            fail "$shell completes '${lines[i]}' with '${got[i]-<nothing>}', not '${expected[i]}'"
    done
    unset -n expected
done

# Both offer what the help lists, no more, no less: the commands and options of
# `tavlo --help`, each command's options in its own help ("--" ends the options, it is
# none), the settings commands, and the sections and keys of `tavlo settings --help`
# (the tool matches them without regard to case).
words() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' ' | sed 's/ $//'; }
help_options() { sed -n 's/^  \(-h, \)\{0,1\}\(-[-a-z]*\).*/\1\2/p' | tr -d ',' | tr ' ' '\n' | grep -vx -- '--' | words; }
main_help="$("$TOOL" --help)"
commands="$(sed -n 's/^  \([a-z][-a-z]*\) .*/\1/p' <<<"$main_help" | words)"
[ "$commands" = "demo-db history print settings" ] || fail "tavlo --help lists the commands $commands"
settings_help="$("$TOOL" settings --help)"
sections="$(sed -n 's/^  \([A-Z][A-Z]*\) [A-Za-z][A-Za-z]*\( .*\)\{0,1\}$/\1/p' <<<"$settings_help" | words)"
checks=("tavlo |$commands"
        "tavlo -|$(help_options <<<"$main_help")"
        "tavlo settings |$(sed -n 's/^  settings \([a-z]*\) .*/\1/p' <<<"$main_help" | words)"
        "tavlo settings get |$sections")
for command in $commands; do
    checks+=("tavlo $command -|$("$TOOL" "$command" --help | help_options)")
done
for section in $sections; do
    keys="$(sed -n "s/^  $section \([A-Za-z][A-Za-z]*\)\( .*\)\{0,1\}\$/\1/p" <<<"$settings_help" | tr a-z A-Z | words)"
    checks+=("tavlo settings get $section |$keys")
done
lines=() expected=()
for check in "${checks[@]}"; do
    lines+=("${check%%|*}") expected+=("${check#*|}")
done
for shell in bash zsh; do
    mapfile -t got < <(offered "$shell" "${lines[@]}" "tavlo settings get SERVER NAME -")
    for i in "${!lines[@]}"; do
        offer="${got[i]-}"
        case "${lines[i]}" in
        # Keys as the tool spells them, compared in capitals as the tool matches them.
        "tavlo settings get "?*) offer="$(tr a-z A-Z <<<"$offer" | words)" ;;
        # get's own options come after the setting; the help only as the first word.
        "tavlo settings -") offer="$(words <<<"$offer ${got[${#lines[@]}]-}")" ;;
        esac
        [ "$offer" = "${expected[i]}" ] ||
            fail "$shell offers '$offer' for '${lines[i]}' where the help lists '${expected[i]}'"
    done
done
echo "1 passed, 0 failed"
