# The words bash's programmable completion offers at the end of each command line read
# from standard input, as one line of words: bash-completion as Debian installs it,
# and the tool's completion found by its name the way bash-completion finds it on
# first use ($BASH_COMPLETION_USER_DIR/completions/tavlo). The line is cut into words
# as readline cuts it (blanks, and "=" and ":" as words of their own).
#   bash --norc --noprofile completion_capture.bash < LINES
source /usr/share/bash-completion/bash_completion
__load_completion tavlo || { echo "no completion found for tavlo"; exit 1; }
[[ $(complete -p tavlo) == "complete -F _tavlo tavlo" ]] || { echo "tavlo: $(complete -p tavlo)"; exit 1; }
while IFS= read -r line; do
    COMP_WORDS=()
    rest=$line
    while [[ -n $rest ]]; do
        if [[ $rest =~ ^[[:space:]]+ ]]; then
            rest=${rest:${#BASH_REMATCH[0]}}
        elif [[ $rest =~ ^[=:] ]]; then
            COMP_WORDS+=("${BASH_REMATCH[0]}")
            rest=${rest:1}
        else
            [[ $rest =~ ^[^[:space:]=:]+ ]]
            COMP_WORDS+=("${BASH_REMATCH[0]}")
            rest=${rest:${#BASH_REMATCH[0]}}
        fi
    done
    [[ $line =~ [[:space:]=:]$ || -z $line ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line COMP_POINT=${#line}
    COMPREPLY=()
    _tavlo tavlo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort -u | tr '\n' ' ' | sed 's/ $//'
    echo
done
