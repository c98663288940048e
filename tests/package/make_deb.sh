#!/bin/sh
# Makes the Debian package of the build in BUILD_DIR into OUT_DIR with
# CPack, as a release would: `cpack -G DEB`.
# Usage: make_deb.sh BUILD_DIR OUT_DIR [CPACK]
set -eu
cpack=${3:-cpack}
rm -rf "$2"
mkdir -p "$2"
cd "$1"
"$cpack" -G DEB -B "$2" > "$2/cpack.log" 2>&1 || { cat "$2/cpack.log"; exit 1; }
ls "$2"/lanternix_*.deb > /dev/null
