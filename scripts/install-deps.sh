#!/bin/sh
# Installs the Debian packages needed to build, run and test Lanternix.
# Only what is missing is installed; uses sudo when not root.
set -eu

packages="build-essential cmake pkg-config git
libsdl2-dev libluajit-5.1-dev libfreetype-dev libstb-dev libexpat1-dev fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk
libx11-dev libxext-dev librsvg2-bin"
if [ "${1:-}" = "--test" ]; then
    packages="$packages libgtest-dev libbenchmark-dev xvfb xauth clang strace inform6-compiler inform6-library frotz
desktop-file-utils shared-mime-info mmdebstrap x11-xserver-utils"
fi

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing" >&2
$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
