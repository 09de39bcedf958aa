#!/bin/sh
# Runs a program in a D-Bus session of its own with an unlocked gnome-keyring whose
# files live under the given folder, never in the user's own keyring.
home="$1"
shift
rm -rf "$home" && mkdir -p "$home/data" || exit 1
export HOME="$home" XDG_DATA_HOME="$home/data"
exec dbus-run-session -- sh -c '
    eval "$(printf pw | gnome-keyring-daemon --unlock --components=secrets)"
    # The unlocked daemon must own the service before the first call: otherwise the bus
    # starts a second, locked daemon for it, which can only ask for a prompt.
    i=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
            grep -q "boolean true"; do
        i=$((i + 1))
        if [ "$i" -gt 200 ]; then
            echo "gnome-keyring did not come up" >&2
            exit 1
        fi
        sleep 0.05
    done
    exec "$@"' sh "$@"
