#!/usr/bin/env bash
# The settings command line: the password goes in through standard input, never lands
# in a file in clear, and comes out only on request; each executable name has its own store.
set -euo pipefail
TOOL="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" HOME="$WORK/home"
# No system-wide defaults until the part that provides them.
export XDG_CONFIG_DIRS="$WORK/no-system"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY
mkdir -p "$HOME"
cp "$TOOL" "$WORK/tavlo"
ln -s tavlo "$WORK/tavlo-other"
fail() { echo "FAIL: $*" >&2; exit 1; }

SECRET='Pw;=x日本語-4711'
printf '%s\n' "$SECRET" | "$WORK/tavlo" settings set SERVER PASSWORD
"$WORK/tavlo" settings set server name 'db01,1433'
"$WORK/tavlo" settings set DIRSET POPATH '  /srv/シート  '

[ "$("$WORK/tavlo" settings get SERVER PASSWORD --show)" = "$SECRET" ] || fail "password does not read back"
if "$WORK/tavlo" settings get SERVER PASSWORD >/dev/null 2>&1; then fail "password printed without --show"; fi
if "$WORK/tavlo" settings set SERVER PASSWORD "$SECRET" </dev/null >/dev/null 2>&1; then fail "password taken from the arguments"; fi
[ "$("$WORK/tavlo" settings get Server NAME)" = 'db01,1433' ] || fail "section/key not case-insensitive"
[ "$("$WORK/tavlo" settings get dirset popath)" = '  /srv/シート  ' ] || fail "blanks not kept"

# No trace of the clear password anywhere the tool writes.
if grep -rF -- "$SECRET" "$WORK/config" "$WORK/data" "$HOME" >/dev/null 2>&1; then fail "clear password in a file"; fi
if grep -rF -- 'Pw;=x' "$WORK/config" "$WORK/data" "$HOME" >/dev/null 2>&1; then fail "part of the password in a file"; fi
find "$WORK/config" -type f | while read -r f; do
    [ "$(stat -c %a "$f")" = 600 ] || fail "$f is not 0600"
done

# Another executable name starts empty and leaves the first one's entries alone.
[ -z "$("$WORK/tavlo-other" settings get SERVER NAME)" ] || fail "renamed copy sees the entries"
"$WORK/tavlo-other" settings set SERVER NAME other
[ "$("$WORK/tavlo" settings get SERVER NAME)" = 'db01,1433' ] || fail "renamed copy wrote the entries"
# A line the store cannot read stays, and the write around it succeeds.
CONF="$WORK/config/tavlo/tavlo.ini"
printf 'left here by hand\n' >> "$CONF"
"$WORK/tavlo" settings set SERVER USERID sa 2>"$WORK/err" || fail "set beside an unreadable line reported failure: $(cat "$WORK/err")"
[ ! -s "$WORK/err" ] || fail "set beside an unreadable line complained: $(cat "$WORK/err")"
grep -qx 'left here by hand' "$CONF" || fail "the unreadable line was dropped"
[ "$("$WORK/tavlo" settings get SERVER USERID)" = sa ] || fail "value beside an unreadable line not stored"

# A password no connection string can carry is refused; the stored one stays.
BEFORE="$(cat "$CONF")"
if printf 'pa}ss\n' | "$WORK/tavlo" settings set SERVER PASSWORD 2>"$WORK/err"; then fail "password with } stored"; fi
grep -q '「}」' "$WORK/err" || fail "no message about }: $(cat "$WORK/err")"
[ "$(cat "$CONF")" = "$BEFORE" ] || fail "refused password changed the file"
[ "$("$WORK/tavlo" settings get SERVER PASSWORD --show)" = "$SECRET" ] || fail "stored password lost"

# System-wide defaults for every user of the machine: the first folder wins, the user's
# own value wins over them, the password never comes from them, and each executable
# name has defaults of its own.
mkdir -p "$WORK/xdg-a/tavlo" "$WORK/xdg-b/tavlo"
printf '[DATABASE]\nDBNAME=PO_OFFICE\n[SERVER]\nPASSWORD=office-pw\n' >"$WORK/xdg-a/tavlo/tavlo.ini"
printf '[DATABASE]\nDBNAME=PO_B\n[DIRSET]\nPOPATH=/srv/office\n[Printer]\nDefPrinter=Office ON ipp://o\n' \
    >"$WORK/xdg-b/tavlo/tavlo.ini"
export XDG_CONFIG_DIRS="$WORK/xdg-a:$WORK/xdg-b"
[ "$("$WORK/tavlo" settings get DATABASE DBNAME)" = PO_OFFICE ] || fail "the first defaults folder does not win"
[ "$("$WORK/tavlo" settings get PRINTER Defprinter)" = 'Office ON ipp://o' ] || fail "a later defaults folder not read"
[ "$("$WORK/tavlo" settings get DIRSET POPATH)" = '  /srv/シート  ' ] || fail "the user's own value does not win"
[ "$("$WORK/tavlo" settings get SERVER PASSWORD --show)" = "$SECRET" ] || fail "password taken from the defaults"
[ -z "$("$WORK/tavlo-other" settings get DATABASE DBNAME)" ] || fail "another name got tavlo's defaults"
# A value equal to the default is not pinned in the user's file: the user follows it.
"$WORK/tavlo" settings set DATABASE DBNAME PO_OFFICE
grep -qx 'DBNAME=' "$CONF" || fail "a value equal to the default was stored as the user's own"
printf '[DATABASE]\nDBNAME=PO_MOVED\n' >"$WORK/xdg-a/tavlo/tavlo.ini"
[ "$("$WORK/tavlo" settings get DATABASE DBNAME)" = PO_MOVED ] || fail "the user does not follow the default"
# A user who wants no printer where the office names one sets it empty: that wins, and
# --show-origin says whose value is in force; unset follows the office again.
"$WORK/tavlo" settings set PRINTER DefPrinter ''
[ -z "$("$WORK/tavlo" settings get PRINTER Defprinter)" ] || fail "the office's printer wins over the user's empty one"
grep -qx 'DEFPRINTER=""' "$CONF" || fail "the user's empty printer is not stored as their own"
[ "$("$WORK/tavlo" settings get PRINTER Defprinter --show-origin)" = "user:$CONF"$'\t' ] || fail "the user's empty printer is not shown as theirs"
"$WORK/tavlo" settings unset PRINTER DefPrinter
[ "$("$WORK/tavlo" settings get PRINTER Defprinter --show-origin)" = "system:$WORK/xdg-b/tavlo/tavlo.ini"$'\t''Office ON ipp://o' ] \
    || fail "unset does not give the office's printer back"
# The password in a defaults file everybody can read is not used, and the warning asks
# for it to go, in the language of the locale alone: LOCALE VARIABLE|words of the warning.
printf '[DATABASE]\nDBNAME=PO_MOVED\n[Server]\nPassword=office-pw\n' >"$WORK/xdg-a/tavlo/tavlo.ini"
chmod 0644 "$WORK/xdg-a/tavlo/tavlo.ini"
for case in \
    "LC_ALL=C|xdg-a/tavlo/tavlo.ini\" is not used: remove its line (other accounts can read the file)" \
    "LANG=en_US.UTF-8|xdg-a/tavlo/tavlo.ini\" is not used: remove its line (other accounts can read the file)" \
    "LANG=ja_JP.UTF-8|xdg-a/tavlo/tavlo.ini」のパスワードは使いません。ほかのアカウントも読める" \
    "LC_MESSAGES=ja_JP.UTF-8|xdg-a/tavlo/tavlo.ini」のパスワードは使いません。"; do
    locale="${case%%|*}" words="${case#*|}"
    env -u LC_ALL -u LC_MESSAGES -u LANG "$locale" "$WORK/tavlo" settings get DATABASE DBNAME \
        >/dev/null 2>"$WORK/err"
    grep -q -F "tavlo.settings: " "$WORK/err" && grep -q -F "$words" "$WORK/err" ||
        fail "no warning about the password in the defaults under $locale: $(cat "$WORK/err")"
    case "$locale" in
    *ja_JP*) ;;
    *) if LC_ALL=C grep -q '[^ -~]' "$WORK/err"; then fail "Japanese in the warning under $locale: $(cat "$WORK/err")"; fi ;;
    esac
done
# Defaults files that are no files are passed over, saying so, and the next one read.
mv "$WORK/xdg-a/tavlo/tavlo.ini" "$WORK/xdg-a.ini"
mkfifo "$WORK/xdg-a/tavlo/tavlo.ini"
[ "$(LC_ALL=ja_JP.UTF-8 timeout 20 "$WORK/tavlo" settings get DATABASE DBNAME 2>"$WORK/err")" = PO_B ] || fail "a defaults FIFO is not passed over"
grep -q '名前付きパイプ（FIFO）で、通常のファイルではないため' "$WORK/err" || fail "a defaults FIFO gives the wrong reason: $(cat "$WORK/err")"
rm "$WORK/xdg-a/tavlo/tavlo.ini"; mkdir "$WORK/xdg-a/tavlo/tavlo.ini"
[ "$(LC_ALL=C "$WORK/tavlo" settings get DATABASE DBNAME 2>"$WORK/err")" = PO_B ] || fail "a defaults folder is not passed over"
grep -q 'tavlo.ini" is not read: it is a folder, not a regular file' "$WORK/err" || fail "a defaults folder gives the wrong reason: $(cat "$WORK/err")"
if grep -q 'other than root' "$WORK/err"; then fail "a defaults folder is called untrusted"; fi
export XDG_CONFIG_DIRS="$WORK/no-system"

# A settings folder of another account's: get fails instead of printing nothing, set
# says why instead of blaming another program.
if [ "$(id -u)" = 0 ] && getent passwd nobody >/dev/null; then
    chown nobody "$WORK/config/tavlo"
    if "$WORK/tavlo" settings get SERVER NAME >"$WORK/out" 2>"$WORK/err"; then fail "get read another account's settings"; fi
    [ ! -s "$WORK/out" ] || fail "get printed a value from another account's settings"
    grep -q 'アカウント「nobody」' "$WORK/err" || fail "get does not say whose folder it is: $(cat "$WORK/err")"
    if "$WORK/tavlo" settings set SERVER NAME x 2>"$WORK/err"; then fail "set wrote into another account's settings"; fi
    grep -q 'アカウント「nobody」' "$WORK/err" || fail "set does not say whose folder it is: $(cat "$WORK/err")"
    if grep -q '別のプログラム' "$WORK/err"; then fail "set blames another program"; fi
    chown root "$WORK/config/tavlo"
fi

# While a password is being read the process dumps no core. A control shows that a
# crash does write a core in the working folder here.
CORES="$WORK/cores"
mkdir -p "$CORES"
PATTERN="$(cat /proc/sys/kernel/core_pattern)"
bash -c 'cd "$1" && ulimit -c unlimited && bash -c "kill -SEGV \$\$"; true' _ "$CORES" 2>/dev/null || true
if [ -n "$(ls "$CORES")" ]; then
    rm -f "$CORES"/*
    mkfifo "$WORK/stdin"
    (cd "$CORES" && ulimit -c unlimited && exec "$WORK/tavlo" settings set SERVER PASSWORD <"$WORK/stdin") &
    PID=$!
    exec 3>"$WORK/stdin"
    printf 'Half-Typed-4711' >&3   # no line end: the tool waits with it in memory
    # Until the tool has taken the bytes from the pipe.
    for _ in $(seq 100); do
        python3 -c 'import array, fcntl, termios; n = array.array("i", [0]); fcntl.ioctl(3, termios.FIONREAD, n); exit(n[0] != 0)' && break
        sleep 0.1
    done
    kill -SEGV "$PID"
    wait "$PID" 2>/dev/null || true
    exec 3>&-
    [ -z "$(ls "$CORES")" ] || fail "settings set dumped core while holding a password"
else
    echo "core dumps do not land in the working folder here (core_pattern $PATTERN): not checked" >&2
fi

# Control codes in a value or an argument reach a terminal only as U+XXXX; a pipe
# still gets the value exactly as stored.
"$WORK/tavlo" settings set DIRSET POPATH $'/srv/\e[2J\aシート\u202e'
[ "$("$WORK/tavlo" settings get DIRSET POPATH)" = $'/srv/\e[2J\aシート\u202e' ] || fail "value not as stored through a pipe"
shown="$(script -qec "'$WORK/tavlo' settings get DIRSET POPATH" /dev/null)"
case "$shown" in *'/srv/U+001B[2JU+0007シートU+202E'*) ;; *) fail "terminal shows the raw value: $shown" ;; esac
case "$shown" in *$'\e'*|*$'\a'*) fail "control code reached the terminal" ;; esac
err="$("$WORK/tavlo" settings $'\e[2J\a' 2>&1 >/dev/null || true)"
case "$err" in *'U+001B[2JU+0007'*) ;; *) fail "error output does not escape: $err" ;; esac
case "$err" in *$'\e'*|*$'\a'*) fail "control code on the error output" ;; esac
echo "1 passed, 0 failed"
