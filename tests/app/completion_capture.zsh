# The words zsh's own completion offers at the end of a command line, one a line:
# an interactive zsh on a terminal of its own (zpty), with compinit and the folder
# of _tavlo first in fpath, gets LINE and a Tab; every word a completion function
# hands to compadd, as compadd matches it against what is typed, is written out.
#   zsh -f completion_capture.zsh FOLDER_OF__tavlo LINE
zmodload zsh/zpty
dir=$1 line=$2
zpty capture zsh -f -i
zpty -w capture "PS1=''; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w capture "zstyle ':completion:*' insert-tab false"
# The markers are put together at run time, so that the echo of these lines never
# reads as them.
zpty -w capture 'compadd() {
    if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
    local -a offered
    builtin compadd -O offered "$@"
    print -rl -- "<""offered"">"${^offered}
    builtin compadd "$@"
}'
zpty -w capture 'capture_end() { print -r -- "<""end"">"; exit; }; comppostfuncs=(capture_end)'
zpty -w capture "bindkey '^I' complete-word"
zpty -n -w capture "$line"$'\t'
zpty -r capture out '*<end>*'
zpty -d capture
for l in ${(f)out}; do
    l=${l//$'\r'/}
    [[ $l == *'<offered>'* ]] && print -r -- ${l#*<offered>}
done
exit 0
