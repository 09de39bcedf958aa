#!/bin/sh
# Starts the print spooler and the PDF test queue TavloPDF, as root, without systemd.
# Idempotent: a running cupsd and an existing queue are left as they are (the queue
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

if ! lpstat -r >/dev/null 2>&1 || lpstat -r 2>/dev/null | grep -q 'not running'; then
    mkdir -p /run/cups
    /usr/sbin/cupsd
    i=0
    until lpstat -r 2>/dev/null | grep -q 'is running'; do
        i=$((i + 1))
        if [ "$i" -gt 100 ]; then
            echo "start-cups.sh: cupsd did not come up" >&2
            exit 1
        fi
        sleep 0.1
    done
fi

if ! lpstat -p "$QUEUE" >/dev/null 2>&1; then
    lpadmin -p "$QUEUE" -v cups-pdf:/ -E -P "$ppd"
fi
cupsenable "$QUEUE"
cupsaccept "$QUEUE"
mkdir -p /root/PDF
lpstat -p "$QUEUE"
