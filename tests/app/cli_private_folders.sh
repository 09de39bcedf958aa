#!/usr/bin/env bash
# A user whose home holds nothing yet: every folder the tool has to make there (the
# base directories ~/.config, ~/.local/share, ~/.local/state and ~/.cache included) is
# the user's alone, 0700, whatever the umask; a folder that was there keeps its mode.
#   cli_private_folders.sh TAVLO
set -euo pipefail
TOOL="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The base directories as a fresh account has them: not set, so the defaults under
# $HOME apply.
export HOME="$WORK/home" TMPDIR="$WORK/tmp" XDG_CONFIG_DIRS="$WORK/no-system" LC_ALL=C.UTF-8
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR
mkdir -p "$HOME" "$TMPDIR" "$WORK/sheets"
umask 022

# What a first day with the tool makes: settings, the password (its key file, with no
# keyring here), a print with its history and the office's profile seed.
"$TOOL" demo-db "$WORK/demo.db"
"$TOOL" settings set SERVER NAME "sqlite:$WORK/demo.db"
"$TOOL" settings set DIRSET POPATH "$WORK/sheets"
printf 'Pw-4711\n' | "$TOOL" settings set SERVER PASSWORD
"$TOOL" print PO-2026-0001 2>"$WORK/print.err" || fail "print failed: $(cat "$WORK/print.err")"
[ -f "$WORK/sheets/PO-2026-0001.xls" ] || fail "no sheet"
[ -n "$("$TOOL" history PO-2026-0001 --json)" ] || fail "no history of the print"

for made in .config .config/tavlo .local .local/share .local/share/tavlo .local/state \
            .local/state/tavlo .cache .cache/tavlo; do
    [ -d "$HOME/$made" ] || fail "~/$made was not made (the check would prove nothing)"
done
# Every folder under the home, whoever of the tool's parts made it.
wrong="$(find "$HOME" -mindepth 1 -type d ! -perm 0700 -printf '%m ~/%P\n')"
[ -z "$wrong" ] || fail "folders made open to others:"$'\n'"$wrong"

# Folders that were there keep their mode, the one the tool writes into included
# (it is made the user's alone only where it is the tool's own).
rm -rf "$HOME"
mkdir -p "$HOME/.config" "$HOME/.local/share"
chmod 0755 "$HOME/.config" "$HOME/.local" "$HOME/.local/share"
"$TOOL" settings set SERVER NAME db01
printf 'Pw-4711\n' | "$TOOL" settings set SERVER PASSWORD
for kept in .config .local .local/share; do
    [ "$(stat -c %a "$HOME/$kept")" = 755 ] || fail "~/$kept changed its mode to $(stat -c %a "$HOME/$kept")"
done
for made in .config/tavlo .local/share/tavlo; do
    [ "$(stat -c %a "$HOME/$made")" = 700 ] || fail "~/$made is $(stat -c %a "$HOME/$made")"
done
echo "1 passed, 0 failed"
