#!/bin/sh
# The Debian package on a fresh machine: a minimal Debian root made with
# mmdebstrap from the essential packages and the packages the .deb depends
# on (the first of each set of alternatives), where `dpkg -i` installs it;
# the player then runs from /usr/bin: --version, and a replay of the
# shipped demo game, which needs its front end, story library and game
# from /usr/share/lanternix.
#
# Needs root and the Debian archive; without them the test is skipped
# (exit status 77). Everything it makes stays in WORK_DIR and is removed.
# Usage: deb_fresh_root_test.sh DEB_DIR WORK_DIR
set -u
deb=$(ls "$1"/lanternix_*.deb) || exit 1
work=$2
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "making a root needs root"
command -v mmdebstrap > /dev/null || skip "mmdebstrap is not installed"
suite=$(. /etc/os-release 2> /dev/null && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || skip "not a Debian system"

rm -rf "$work"
mkdir -p "$work/tmp"
trap 'rm -rf "$work"' EXIT
cp "$deb" "$work/lanternix.deb"
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -e 's/|.*//' -e 's/(.*)//' -e 's/[[:space:]]//g' | paste -sd, -)
game=/usr/share/lanternix/data/games/lighthouse
TMPDIR=$work/tmp mmdebstrap --variant=essential --format=null --include="$depends" \
    --dpkgopt=force-unsafe-io --dpkgopt='path-exclude=/usr/share/doc/*' \
    --dpkgopt='path-exclude=/usr/share/locale/*' --dpkgopt='path-exclude=/usr/share/man/*' \
    --customize-hook="copy-in $work/lanternix.deb /tmp" \
    --customize-hook='chroot "$1" dpkg -i /tmp/lanternix.deb' \
    --customize-hook='chroot "$1" env SDL_VIDEODRIVER=dummy /usr/bin/lanternix --version' \
    --customize-hook="chroot \"\$1\" env SDL_VIDEODRIVER=dummy HOME=/root /usr/bin/lanternix --replay $game/walkthrough.txt $game > /dev/null" \
    --customize-hook='chroot "$1" /usr/bin/lanternix-pack /tmp/lighthouse.gpk '"$game"' 2> /dev/null' \
    "$suite" "$work/root" > "$work/log" 2>&1
status=$?
if [ $status -ne 0 ]; then
    # A dependency the archive lacks, or a failure from the hooks on, is
    # the package's; anything else is the machine's (no archive, no right
    # to make a root).
    if ! grep -q -e 'running --customize-hook' -e 'Unable to locate package' \
            -e 'has no installation candidate' -e 'unmet dependencies' "$work/log"; then
        tail -5 "$work/log"
        skip "no fresh root could be made"
    fi
    cat "$work/log"
    echo "FAIL: the package did not install or run in a fresh root"
    exit 1
fi
grep -q '^lanternix [0-9]' "$work/log" || { cat "$work/log"; echo "FAIL: no version printed"; exit 1; }
echo "deb in a fresh root: ok"
