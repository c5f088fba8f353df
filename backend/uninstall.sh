#!/bin/sh
# Removes what install.sh put in place: the queue, the backend, the PPD, the configuration and the
# shared spool with the jobs still waiting in it. Safe to run again, and on a system without it.
# Where the Debian package installed the driver, only the queue: its files are the package's.
#
# DESTDIR, as for install.sh, removes the files staged under that folder and leaves CUPS alone.
set -eu

queue=Print_to_Tolvaran
root=${DESTDIR:-}

fail() {
    echo "uninstall.sh: $*" >&2
    exit 1
}

if [ "$(id -u)" -ne 0 ] && [ -z "$root" ]; then
    fail "must be run as root (try: sudo $0)"
fi

if [ -z "$root" ] && command -v lpstat > /dev/null 2>&1 && lpstat -p "$queue" > /dev/null 2>&1; then
    # Jobs still queued would be printed by a backend that is gone: cancel them with the queue.
    cancel -a "$queue" 2> /dev/null || true
    lpadmin -x "$queue" || fail "cannot remove the queue $queue"
fi

# The files of an installed package stay the package's (the installer takes its backend from them
# to add the queue again); removing the package removes them, and a purge the shared spool.
if [ -z "$root" ] && dpkg-query -S /usr/lib/cups/backend/tolvaran > /dev/null 2>&1; then
    echo "Removed: the queue $queue. The print driver's files belong to the package tolvaran; 'apt remove tolvaran' removes them."
    exit 0
fi

rm -f -- "$root/usr/lib/cups/backend/tolvaran" "$root/usr/lib/cups/backend/tolvaran.new"
rm -f -- "$root/usr/share/ppd/tolvaran/tolvaran.ppd" "$root/usr/share/ppd/tolvaran/tolvaran.ppd.new"
rmdir -- "$root/usr/share/ppd/tolvaran" 2> /dev/null || true
rm -f -- "$root/etc/tolvaran/backend.conf" "$root/etc/tolvaran/backend.conf.new"
rmdir -- "$root/etc/tolvaran" 2> /dev/null || true
# rm does not follow a link put in the place of a folder; it removes the link.
rm -rf -- "$root/var/spool/tolvaran"
if [ -n "$root" ]; then
    echo "Removed the Tolvaran print backend's files staged under $root."
else
    echo "Removed: the queue $queue and the Tolvaran print backend."
fi
