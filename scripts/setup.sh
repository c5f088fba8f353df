#!/usr/bin/env bash
# Installs what building, running and testing Tolvaran needs on Debian 12, and nothing when all of
# it is already there. Uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config lld
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev
    zlib1g-dev libqpdf-dev ghostscript qpdf qt6-pdf-dev libqt6pdfwidgets6 poppler-utils xdg-utils qt6-qpa-plugins
    libarchive-dev libavahi-client-dev avahi-daemon
    libdbus-1-dev cups cups-client cups-filters
    qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin fonts-dejavu-core libxcb1-dev
    qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(clang libclang-rt-14-dev dbus printer-driver-cups-pdf curl wrk nginx-light xvfb x11-utils iproute2 xdotool
        lintian desktop-file-utils appstream mmdebstrap zsh)
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
