# bash completion for tavlo(1)                             -*- shell-script -*-
#
# The commands, their options (as each command's --help lists them), the settings'
# sections and keys, and where a setting's value is a folder, a printer or a switch,
# that value. Sections and keys are matched without regard to case, as the tool does.

# Each setting's section and keys, as `tavlo settings --help` lists them.
_tavlo_setting_keys()
{
    case ${1^^} in
        SERVER) echo NAME USERID PASSWORD ;;
        DATABASE) echo DBNAME ;;
        DIRSET) echo POPATH PDFCOPY ;;
        PRINTER) echo DefPrinter ;;
        HISTORY) echo SharedFolder ;;
        PRINT) echo HoldWaitSeconds Offices ;;
    esac
}
_tavlo_setting_sections="SERVER DATABASE DIRSET PRINTER HISTORY PRINT"

# COMPREPLY: the words that begin with $cur, without regard to case.
_tavlo_reply_any_case()
{
    local word
    COMPREPLY=()
    for word in $1; do
        [[ ${word,,} == "${cur,,}"* ]] && COMPREPLY+=("$word")
    done
}

# COMPREPLY: the command's first word, of the options $1 when an option is being
# typed, else of the commands $2.
_tavlo_reply_word()
{
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$1" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$2" -- "$cur"))
    fi
}

# COMPREPLY: the options of $1 that begin with $cur and are not on the line yet (the
# tool refuses an option given twice).
_tavlo_reply_options()
{
    local option given kept=()
    for option in $1; do
        for given in "${words[@]:2:cword-2}"; do
            [[ $given == "$option" || $given == "$option="* ]] && continue 2
        done
        kept+=("$option")
    done
    COMPREPLY=($(compgen -W "${kept[*]}" -- "$cur"))
}

# Whether "--" ends the options before the word being completed.
_tavlo_options_ended()
{
    local i
    for ((i = 2; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && return 0
    done
    return 1
}

_tavlo_print()
{
    case $prev in
        --pdf)
            _filedir pdf
            return
            ;;
        --customer | --name | --from | --to)
            return
            ;;
    esac
    $split && return
    if [[ $cur == -* ]] && ! _tavlo_options_ended; then
        local options="--done --save-only --pdf --customer --name --from --to --dry-run
            --help -h" given
        # --save-only and --pdf cannot be given together.
        for given in "${words[@]:2:cword-2}"; do
            case $given in
                --save-only) options=${options/--pdf/} ;;
                --pdf | --pdf=*) options=${options/--save-only/} ;;
            esac
        done
        _tavlo_reply_options "$options"
    fi
    # PO numbers are the database's: nothing to offer.
}

_tavlo_history()
{
    [[ $prev == --since ]] && return
    $split && return
    if [[ $cur == -* ]] && ! _tavlo_options_ended; then
        _tavlo_reply_options "--since --json --help -h"
    fi
}

_tavlo_setting_value()
{
    case ${1^^}/${2^^} in
        DIRSET/POPATH | HISTORY/SHAREDFOLDER)
            _filedir -d
            ;;
        DIRSET/PDFCOPY)
            COMPREPLY=($(compgen -W "0 1" -- "$cur"))
            ;;
        PRINTER/DEFPRINTER)
            # The CUPS queues; the tool takes the part before " ON " of what the
            # settings dialog offers, so the bare name is enough.
            local queues
            queues=$(lpstat -e 2>/dev/null) &&
                COMPREPLY=($(compgen -W "$queues" -- "$cur"))
            ;;
    esac
}

_tavlo_settings()
{
    if ((cword == 2)); then
        _tavlo_reply_word "--help -h" "get set unset"
        return
    fi
    local command=${words[2]}
    [[ $command == @(get|set|unset) ]] || return
    if [[ $command == get && $cur == -* ]]; then
        # --show and --show-origin go anywhere after get; the help only first.
        local options="--show --show-origin"
        ((cword == 3)) && options+=" --help -h"
        _tavlo_reply_options "$options"
        return
    fi
    # The words after the command that are no options of get: section, key, value.
    local i at=0 section key
    for ((i = 3; i < cword; i++)); do
        [[ $command == get && ${words[i]} == --show?(-origin) ]] && continue
        case $at in
            0) section=${words[i]} ;;
            1) key=${words[i]} ;;
        esac
        ((at++))
    done
    case $at in
        0)
            [[ $cur == -* ]] && ((cword == 3)) &&
                { COMPREPLY=($(compgen -W "--help -h" -- "$cur")); return; }
            _tavlo_reply_any_case "$_tavlo_setting_sections"
            ;;
        1)
            _tavlo_reply_any_case "$(_tavlo_setting_keys "$section")"
            ;;
        2)
            # The password is read from standard input, never from the line.
            [[ $command == set ]] && _tavlo_setting_value "$section" "$key"
            ;;
    esac
}

_tavlo_demo_db()
{
    if [[ $cur == -* ]] && ! _tavlo_options_ended; then
        _tavlo_reply_options "--help -h"
        return
    fi
    # One PATH, a file the command creates.
    local i paths=0
    for ((i = 2; i < cword; i++)); do
        [[ ${words[i]} != -* ]] && ((paths++))
    done
    ((paths == 0)) && _filedir
}

_tavlo()
{
    local cur prev words cword split
    _init_completion -s || return

    if ((cword == 1)); then
        _tavlo_reply_word "--help -h --version" "settings print history demo-db"
        return
    fi
    case ${words[1]} in
        print) _tavlo_print ;;
        history) _tavlo_history ;;
        settings) _tavlo_settings ;;
        demo-db) _tavlo_demo_db ;;
    esac
} &&
    complete -F _tavlo tavlo

# ex: filetype=sh
