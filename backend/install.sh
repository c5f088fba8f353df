#!/bin/sh
# Installs the Tolvaran print backend, its PPD, the shared spool and the "Print to Tolvaran" queue.
# Safe to run again: it brings everything back to the installed state and keeps an edited
# configuration file.
#
#   install.sh [--without-queue] [BACKEND [PPD]]
#   install.sh --in-place [--without-queue]
#
# BACKEND defaults to tolvaran-backend beside this script, PPD to tolvaran.ppd beside it.
# --in-place: the backend and the PPD are already where CUPS looks (files of the installed
# package); they are checked and given their modes, not copied.
# --without-queue: everything but the queue (the package's set-up while CUPS is not running).
# DESTDIR, when set, puts the files under that folder instead of / and leaves CUPS alone (for
# packaging and tests); root is then not needed.
set -eu

queue=Print_to_Tolvaran
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
in_place=false
with_queue=true
while [ $# -gt 0 ]; do
    case $1 in
        --in-place) in_place=true; shift ;;
        --without-queue) with_queue=false; shift ;;
        --) shift; break ;;
        *) break ;;
    esac
done
backend_source=${1:-$here/tolvaran-backend}
ppd_source=${2:-$here/tolvaran.ppd}
root=${DESTDIR:-}

backend_dir=$root/usr/lib/cups/backend
ppd_dir=$root/usr/share/ppd/tolvaran
config_dir=$root/etc/tolvaran
shared_dir=$root/var/spool/tolvaran
spool_dir=$shared_dir/tolvaran_spool

fail() {
    echo "install.sh: $*" >&2
    exit 1
}

if [ "$(id -u)" -ne 0 ] && [ -z "$root" ]; then
    fail "must be run as root (try: sudo $0 ${*:-})"
fi
if "$in_place"; then
    backend_source=$backend_dir/tolvaran
    ppd_source=$ppd_dir/tolvaran.ppd
fi
[ -f "$backend_source" ] || fail "no backend program at $backend_source"
[ -f "$ppd_source" ] || fail "no PPD at $ppd_source"

# Only root can hand files to root; a staged install as somebody else keeps its own ownership.
own() {
    if [ "$(id -u)" -eq 0 ]; then
        chown "$1" "$2"
    fi
}

# Copies to a temporary name beside the target, then renames, so CUPS never runs half a file.
put() {
    source=$1 target=$2 mode=$3
    mkdir -p "$(dirname -- "$target")"
    cp -- "$source" "$target.new"
    own root:root "$target.new"
    chmod "$mode" "$target.new"
    mv -f -- "$target.new" "$target"
}

# CUPS runs a backend as root only when it is root's and mode 0700.
if "$in_place"; then
    own root:root "$backend_source"
    chmod 0700 "$backend_source"
else
    put "$backend_source" "$backend_dir/tolvaran" 0700
    put "$ppd_source" "$ppd_dir/tolvaran.ppd" 0644
fi

mkdir -p "$config_dir"
chmod 0755 "$config_dir"
if [ ! -f "$config_dir/backend.conf" ]; then
    cat > "$config_dir/backend.conf.new" <<'CONF'
# Settings of the Tolvaran print backend.
# Jobs larger than this fail (bytes; K, M and G multiply by 1024, 1024^2, 1024^3).
max_job_bytes=1G
CONF
    own root:root "$config_dir/backend.conf.new"
    chmod 0644 "$config_dir/backend.conf.new"
    mv -f -- "$config_dir/backend.conf.new" "$config_dir/backend.conf"
fi

# Like /tmp: every user's job is written as that user, and nobody may remove another's files.
for dir in "$shared_dir" "$spool_dir"; do
    if [ -L "$dir" ] || { [ -e "$dir" ] && [ ! -d "$dir" ]; }; then
        fail "$dir exists and is not a folder"
    fi
    mkdir -p "$dir"
    own root:root "$dir"
    chmod 1777 "$dir"
done
# The log is written by the backend as root and read by everyone's application.
if [ -L "$shared_dir/tolvaran.log" ]; then
    rm -f -- "$shared_dir/tolvaran.log"
fi
touch "$shared_dir/tolvaran.log"
own root:root "$shared_dir/tolvaran.log"
chmod 0644 "$shared_dir/tolvaran.log"
# The triggers belong to root, the folder's owner: where fs.protected_regular is on, a file one
# user made in a sticky folder cannot be opened for creation by the next, and root's are exempt.
# The start trigger is written by every user's application, the end trigger touched by every job.
for trigger in .tolvaran_trigger_file_start:0777 .tolvaran_trigger_file_end:0666; do
    name=${trigger%%:*}
    if [ -L "$shared_dir/$name" ] || { [ -e "$shared_dir/$name" ] && [ ! -f "$shared_dir/$name" ]; }; then
        rm -rf -- "$shared_dir/$name"
    fi
    touch "$shared_dir/$name"
    own root:root "$shared_dir/$name"
    chmod "${trigger#*:}" "$shared_dir/$name"
done

if [ -n "$root" ]; then
    echo "Files staged under $root; the queue $queue is not set up there."
    exit 0
fi
"$with_queue" || exit 0

command -v lpadmin > /dev/null 2>&1 || fail "lpadmin not found: install the package cups-client"
# lpadmin warns that printer drivers are deprecated; the queue works all the same in CUPS 2.x.
# A job the backend cannot take (too large, a full disk) is aborted rather than stopping the queue
# for every later job. Sharing stays off until the user turns it on.
if ! output=$(lpadmin -p "$queue" -E -v tolvaran:/ -P "$ppd_dir/tolvaran.ppd" -D "Print to Tolvaran" \
    -o printer-is-shared=false -o printer-error-policy=abort-job 2>&1); then
    printf '%s\n' "$output" >&2
    fail "cannot set up the queue $queue (is CUPS running?): see above"
fi
printf '%s\n' "$output" | grep -v -i -e deprecated -e '^$' >&2 || true
cupsenable "$queue"
cupsaccept "$queue"
echo "Installed: the queue $queue prints to Tolvaran."
