#!/bin/sh
# Starts the print spooler and the PDF test queue TavloPDF, as root, without systemd,
# and the system D-Bus and avahi-daemon, without which a driverless (IPP Everywhere)
# printer such as the tests' ippeveprinter does not start.
# Idempotent: running services and an existing queue are left as they are (the queue
# is enabled and set to accept jobs again).
set -eu

QUEUE=${TAVLO_PDF_QUEUE:-TavloPDF}

if [ "$(id -u)" != 0 ]; then
    echo "start-cups.sh: must run as root" >&2
    exit 1
fi

ppd=$(ls /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd 2>/dev/null | head -n 1)
if [ -z "$ppd" ]; then
    echo "start-cups.sh: the PPD of printer-driver-cups-pdf is missing (apt-get install printer-driver-cups-pdf)" >&2
    exit 1
fi

# wait_until NAME COMMAND...: gives COMMAND 10 s to succeed, NAME having just been started.
wait_until() {
    name=$1
    shift
    i=0
    until "$@" >/dev/null 2>&1; do
        i=$((i + 1))
        if [ "$i" -gt 100 ]; then
            echo "start-cups.sh: $name did not come up" >&2
            exit 1
        fi
        sleep 0.1
    done
}

cupsd_running() {
    lpstat -r 2>/dev/null | grep -q 'is running'
}

# A pid file left by a bus that is gone stops a new one from starting.
if ! dbus-send --system --dest=org.freedesktop.DBus --print-reply / \
        org.freedesktop.DBus.GetId >/dev/null 2>&1; then
    mkdir -p /run/dbus
    rm -f /run/dbus/pid
    dbus-daemon --system --fork
fi
if ! avahi-daemon --check 2>/dev/null; then
    avahi-daemon -D --no-drop-root
    wait_until "avahi-daemon" avahi-daemon --check
fi

if ! cupsd_running; then
    mkdir -p /run/cups
    /usr/sbin/cupsd
    wait_until cupsd cupsd_running
fi

if ! lpstat -p "$QUEUE" >/dev/null 2>&1; then
    lpadmin -p "$QUEUE" -v cups-pdf:/ -E -P "$ppd"
fi
# A scheduler that has just started takes a moment before it takes orders.
wait_until "the queue $QUEUE" cupsenable "$QUEUE"
wait_until "the queue $QUEUE" cupsaccept "$QUEUE"
mkdir -p /root/PDF
lpstat -p "$QUEUE"
