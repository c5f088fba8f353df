#!/usr/bin/env bash
# install_in_debian_root.sh PACKAGE_DIR WORK_DIR
#
# Installs the package of PACKAGE_DIR (tolvaran_*.deb, made by cpack) with apt into a throwaway
# Debian root made from this machine's apt sources, with a cupsd of its own running in it, and
# follows it through its life there: install of an earlier version, a job printed while nobody
# listens, the upgrade (the job is kept, then delivered to the Desktop of a user of that root by the
# program the session bus starts), the driver's removal and installation as the program runs them,
# the set-up run twice and run while CUPS is stopped, removal, purge, and a purge after the queue
# was removed by hand (the program then offers the driver again). After each purge none of the
# package's files are left.
#
# WORK_DIR keeps the base root (a tarball) and the downloaded packages between runs; delete it to
# start afresh. Needs root and the network to the apt sources; exits 77 (skipped) without them.
set -euo pipefail

package_dir=$1
work=$2
suite=bookworm
user=alice
queue=Print_to_Tolvaran

skip() {
    echo "SKIP: $*"
    exit 77
}
say() {
    echo "== $(date +%T) $*"
}
fail() {
    echo "FAIL: $*" >&2
    # What the print server and the backend said, to tell why.
    if [[ -n ${root:-} ]]; then
        local log
        for log in "$root/var/log/cups/error_log" "$root/var/spool/tolvaran/tolvaran.log" "$work/session.log"; do
            [[ -s $log ]] && { echo "--- $log" >&2; tail -n 30 "$log" >&2; }
        done
    fi
    exit 1
}

if [[ -z ${TOLVARAN_IN_NAMESPACE:-} ]]; then
    [[ $(id -u) -eq 0 ]] || skip "needs root: it makes a Debian root, mounts in it and runs cupsd there"
    command -v mmdebstrap > /dev/null || skip "mmdebstrap is not installed (scripts/setup.sh --test installs it)"
    command -v unshare > /dev/null || skip "unshare (util-linux) is not installed"
    # Mounts and processes of the test end with it: its own mount and process namespaces.
    TOLVARAN_IN_NAMESPACE=1 exec unshare --mount --pid --fork --kill-child --mount-proc --propagation private "$0" "$@"
fi

shopt -s nullglob
packages=("$package_dir"/tolvaran_*.deb)
[[ ${#packages[@]} -eq 1 ]] || fail "expected one tolvaran_*.deb in $package_dir, found ${#packages[@]}"
package=${packages[0]}
version=$(dpkg-deb -f "$package" Version)

# The machine's own Debian sources (one-line or deb822 files), without third parties' ones.
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] && grep -Eq '^[^#]*(deb|security)\.debian\.org' "$file" && sources+=("$file")
done
[[ ${#sources[@]} -gt 0 ]] || skip "this machine has no Debian apt sources"
mirror=$(sed -n -e 's/^URIs:\s*\(\S*\).*/\1/p' -e 's/^deb\s\+\(\[[^]]*\]\s\+\)\?\(\S*\).*/\2/p' "${sources[@]}" | head -n 1)
[[ -n $mirror ]] || skip "no mirror found in ${sources[*]}"
mkdir -p "$work"
/usr/lib/apt/apt-helper download-file "${mirror%/}/dists/$suite/Release" "$work/Release.check" > /dev/null 2>&1 ||
    skip "the apt sources ($mirror) cannot be reached from here"
rm -f "$work/Release.check"

# The base root: apt, CUPS to print with, a session bus, accounts. The package brings the rest.
base_packages=cups-daemon,cups-client,dbus-daemon,dbus-session-bus-common,passwd
base=$work/base-$suite.tar
stamp="$suite $base_packages $(cat "${sources[@]}" | sha256sum | cut -c1-16)"
if [[ ! -f $base || "$(cat "$base.stamp" 2> /dev/null)" != "$stamp" ]]; then
    say "making the base root (kept in $work for the next runs)"
    rm -rf "$base" "$base.stamp" "$work/base-new.tar"
    mmdebstrap --quiet --variant=apt --include="$base_packages" "$suite" "$work/base-new.tar" "${sources[@]}" < /dev/null
    mv "$work/base-new.tar" "$base"
    echo "$stamp" > "$base.stamp"
fi

root=$(mktemp -d "$work/root.XXXXXX")
cleanup() {
    # The namespace's mounts go with it; only the root's files are left to remove.
    local mount
    for mount in proc dev run tmp var/cache/apt/archives; do
        umount -R -l "$root/$mount" 2> /dev/null || true
    done
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT
say "unpacking the base root"
tar -xf "$base" -C "$root"

mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=0755 tmpfs "$root/run"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mkdir -p "$work/archives/partial"
mount --bind "$work/archives" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Services are started by the test, not by the packages' scripts.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"
# apt keeps what it downloads, for the next run.
echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";' > "$root/etc/apt/apt.conf.d/90keep-packages"
rm -f "$root/etc/apt/apt.conf.d/docker-clean"
tr -d '-' < /proc/sys/kernel/random/uuid > "$root/etc/machine-id"
# Only the domain socket: the machine's own port 631 stays the machine's.
sed -i -e 's/^Listen .*:631$//' -e 's/^Browsing .*/Browsing No/' "$root/etc/cups/cupsd.conf"

# Commands in the root, as root and as the user; every step execs the next, so that a command
# started in the background has the pid the test knows.
in_root() {
    (exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 LC_ALL=C.UTF-8 "$@")
}
as_user() {
    in_root setpriv --reuid="$user" --regid="$user" --init-groups /usr/bin/env HOME="/home/$user" USER="$user" \
        XDG_RUNTIME_DIR="/run/user/$uid" DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$uid/bus" "$@"
}
# Waits (at most about two minutes) until the command succeeds.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 600); do
        "$@" > /dev/null 2>&1 && return 0
        sleep 0.2
    done
    fail "waited in vain for $what"
}
cups_pid=
start_cups() {
    mkdir -p "$root/run/cups"
    (exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin LANG=C.UTF-8 /usr/sbin/cupsd -f) &
    cups_pid=$!
    wait_for "cupsd to start" sh -c "chroot '$root' lpstat -r | grep -qx 'scheduler is running'"
}
stop_cups() {
    kill "$cups_pid"
    wait "$cups_pid" || true
}
queue_count() {
    in_root lpstat -v 2> /dev/null | grep -c "^device for $queue: tolvaran:/\$" || true
}
# The files in the spool: a job is its document and its information file.
spool_files() {
    find "$root/var/spool/tolvaran/tolvaran_spool" -type f 2> /dev/null | wc -l
}
spool_holds() {
    [[ $(spool_files) -eq $1 ]]
}
apt_install() {
    in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@" > "$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get install $* failed"; }
}
# Everything of ours is gone: nothing named after us outside the user's home, no queue.
check_nothing_left() {
    local left
    left=$(cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./run -o -path ./tmp \
        -o -path "./home/$user" -o -path ./debs -o -path ./var/cache/apt \) -prune -o -iname '*tolvaran*' -print)
    [[ -z $left ]] || fail "$1: files are left: $left"
    [[ $(queue_count) -eq 0 ]] || fail "$1: the queue is left"
    local status
    status=$(in_root dpkg-query -W -f '${db:Status-Status}' tolvaran 2> /dev/null || true)
    [[ -z $status || $status == not-installed ]] || fail "$1: the package is still $status"
}

mkdir -p "$root/debs"
cp "$package" "$root/debs/tolvaran_${version}.deb"
# The version before this one: the same files under a lower version number.
earlier=0.0.1
dpkg-deb -R "$package" "$work/earlier"
sed -i "s/^Version: .*/Version: $earlier/" "$work/earlier/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/earlier" "$root/debs/tolvaran_${earlier}.deb" > /dev/null
rm -rf "$work/earlier"

in_root apt-get update -q > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get update failed"; }
start_cups
in_root useradd -m "$user"
uid=$(in_root id -u "$user")

say "installing version $earlier"
started=$SECONDS
apt_install "/debs/tolvaran_${earlier}.deb"
say "installed with its dependencies in $((SECONDS - started)) s"
# The filters just installed (cups-filters) are known to a cupsd started after them; their
# packages' scripts would restart it, which policy-rc.d keeps them from doing here.
stop_cups
start_cups
[[ $(queue_count) -eq 1 ]] || fail "the set-up added no queue: $(in_root lpstat -v 2>&1)"
# The driver check of the program looks for the print server's copy of the queue's description.
[[ -f $root/etc/cups/ppd/$queue.ppd ]] || fail "CUPS keeps no copy of the queue's description"
[[ $(stat -c %a "$root/var/spool/tolvaran/tolvaran_spool") == 1777 ]] || fail "the spool is not mode 1777"
[[ $(stat -c '%a %U' "$root/usr/lib/cups/backend/tolvaran") == '700 root' ]] || fail "the backend is not root's, mode 0700"

say "printing while nobody listens: the job waits in the spool"
printf 'Shopping list\n- bread\n- cheese\n' > "$root/home/$user/notes.txt"
as_user lp -d "$queue" -o tolvaran-destination=copy_to_desktop "/home/$user/notes.txt" > /dev/null
wait_for "the job to reach the spool" spool_holds 2
wait_for "CUPS to finish the job" sh -c "[ -z \"\$(chroot '$root' lpstat -o $queue)\" ]"

say "upgrading to $version with the job in the spool"
apt_install "/debs/tolvaran_${version}.deb"
spool_holds 2 || fail "the upgrade did not keep the waiting job"
[[ $(queue_count) -eq 1 ]] || fail "the upgrade lost the queue"
[[ $(as_user tolvaran --version 2> /dev/null) == "Tolvaran $version" ]] ||
    fail "tolvaran --version says: $(as_user tolvaran --version 2>&1)"

# Every library the programs and the web-capture module need came with the package's dependencies.
for binary in /usr/bin/tolvaran /usr/lib/cups/backend/tolvaran /usr/lib/tolvaran/libtolvaran_webengine.so; do
    missing=$(in_root ldd "$binary" | grep 'not found' || true)
    [[ -z $missing ]] || fail "$binary lacks libraries: $missing"
done

say "the driver's removal and installation as the program runs them, over the package's files"
in_root /bin/sh /usr/share/tolvaran/backend/uninstall.sh > /dev/null
[[ $(queue_count) -eq 0 ]] || fail "the driver's removal left the queue"
in_root /bin/sh /usr/share/tolvaran/backend/install.sh /usr/share/tolvaran/backend/tolvaran-backend \
    /usr/share/tolvaran/backend/tolvaran.ppd > /dev/null || fail "the driver's installation failed after its removal"
[[ $(queue_count) -eq 1 ]] || fail "the driver's installation added no queue"
changed=$(in_root dpkg --verify tolvaran)
[[ -z $changed ]] || fail "the package's files changed: $changed"
spool_holds 2 || fail "the driver's removal took the waiting job"

say "running the set-up again"
echo '# edited by the administrator' >> "$root/etc/tolvaran/backend.conf"
in_root /var/lib/dpkg/info/tolvaran.postinst configure "$version" > /dev/null || fail "the set-up failed the second time"
grep -q '^# edited by the administrator$' "$root/etc/tolvaran/backend.conf" || fail "the set-up replaced the edited configuration"
[[ $(queue_count) -eq 1 ]] || fail "the second set-up left $(queue_count) queues"
spool_holds 2 || fail "the second set-up did not keep the waiting job"

say "the user's session starts: a new job starts the program, which delivers both"
mkdir -p "$root/run/user/$uid"
chown "$uid:$(in_root id -g "$user")" "$root/run/user/$uid"
chmod 0700 "$root/run/user/$uid"
(exec chroot "$root" setpriv --reuid="$user" --regid="$user" --init-groups /usr/bin/env -i \
    PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="/home/$user" USER="$user" XDG_RUNTIME_DIR="/run/user/$uid" \
    QT_QPA_PLATFORM=offscreen dbus-daemon --session --nofork --address="unix:path=/run/user/$uid/bus" \
    > "$work/session.log" 2>&1) &
bus_pid=$!
wait_for "the session bus" test -S "$root/run/user/$uid/bus"
in_root gs -q -sDEVICE=pdfwrite -o "/home/$user/report.pdf" -c '/Helvetica findfont 24 scalefont setfont 72 720 moveto (Report) show showpage'
chown "$uid" "$root/home/$user/report.pdf"
as_user lp -d "$queue" -o tolvaran-destination=copy_to_desktop "/home/$user/report.pdf" > /dev/null
desktop=$root/home/$user/Desktop
wait_for "the jobs on the Desktop" test -f "$desktop/notes.txt.pdf" -a -f "$desktop/report.pdf"
cmp -s "$desktop/report.pdf" "$root/home/$user/report.pdf" || fail "the PDF arrived changed"
[[ $(head -c 5 "$desktop/notes.txt.pdf") == '%PDF-' ]] || fail "the text job did not arrive as a PDF"
wait_for "the spool to empty" spool_holds 0
# The package's files are the current driver: the program asked nothing about it.
! grep -q 'print driver is out of date' "$work/session.log" || fail "the program found the packaged driver out of date"
[[ $(stat -c %u "$desktop/notes.txt.pdf") == "$uid" ]] || fail "the delivered job is not the user's"
# The session ends: the program the bus started (found by its program file), then the bus.
for process in /proc/[0-9]*; do
    if [[ $(readlink "$process/exe" 2> /dev/null) == "$root/usr/bin/tolvaran" ]]; then
        kill "${process#/proc/}"
    fi
done
kill "$bus_pid"
wait "$bus_pid" || true

say "the set-up while CUPS is stopped"
stop_cups
output=$(in_root /var/lib/dpkg/info/tolvaran.postinst configure "$version") || fail "the set-up failed without CUPS"
[[ $output == "CUPS is not running: the printer $queue is added when Tolvaran next starts." ]] ||
    fail "the set-up without CUPS said: $output"
start_cups

say "removing, then purging"
in_root apt-get remove -y -q tolvaran > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove failed"; }
[[ $(queue_count) -eq 0 ]] || fail "removing the package left the queue"
[[ ! -e $root/etc/cups/ppd/$queue.ppd ]] || fail "removing the package left the queue's description"
in_root apt-get purge -y -q tolvaran > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge failed"; }
check_nothing_left "after the purge"
[[ -f $desktop/report.pdf ]] || fail "the purge removed the user's files"

say "installing again, removing the queue by hand, purging"
apt_install "/debs/tolvaran_${version}.deb"
[[ $(queue_count) -eq 1 ]] || fail "installing again added no queue"
in_root lpadmin -x "$queue"
# Without its queue the driver is not complete: the program's driver check offers to install it
# (headless, the question is logged and answered with its default, No).
(exec chroot "$root" setpriv --reuid="$user" --regid="$user" --init-groups /usr/bin/env -i PATH=/usr/bin:/bin \
    LANG=C.UTF-8 HOME="/home/$user" QT_QPA_PLATFORM=offscreen tolvaran --agent > "$work/program.log" 2>&1) &
program_pid=$!
wait_for "the driver question" grep -q 'print driver is out of date' "$work/program.log"
kill "$program_pid"
wait "$program_pid" || true
in_root apt-get purge -y -q tolvaran > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "the purge failed without the queue"; }
check_nothing_left "after the purge without the queue"

stop_cups
say "passed in $SECONDS s"
