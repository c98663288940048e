#!/bin/sh
# The Debian package's contents: the programs, the player's data where the
# installed player looks for it, the desktop entry (desktop-file-validate),
# the file types it claims (each defined, and known to the MIME database by
# name and content), the icons, the manual pages and the dependencies.
# Usage: deb_contents_test.sh DEB_DIR
set -u
deb=$(ls "$1"/lanternix_*.deb)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

dpkg-deb -x "$deb" "$tmp/root" || { echo "FAIL: cannot unpack $deb"; exit 1; }
usr=$tmp/root/usr
for f in bin/lanternix bin/lanternix-pack share/lanternix/data/core/core.lua \
         share/lanternix/data/plume3/plume.lua share/lanternix/data/games/lighthouse/main3.lua \
         share/applications/lanternix.desktop share/mime/packages/lanternix.xml \
         share/icons/hicolor/scalable/apps/lanternix.svg; do
    [ -f "$usr/$f" ] || fail "missing /usr/$f"
done
[ -x "$usr/bin/lanternix" ] && [ -x "$usr/bin/lanternix-pack" ] || fail "programs not executable"

# The unpacked tree is an installed player: it finds its data from bin/.
version=$(dpkg-deb -f "$deb" Version)
out=$(SDL_VIDEODRIVER=dummy "$usr/bin/lanternix" --version 2>&1)
[ "$out" = "lanternix $version" ] || fail "--version of the installed layout says '$out', the package is $version"
out=$(HOME=$tmp/home XDG_DATA_HOME=$tmp/home/data XDG_CONFIG_HOME=$tmp/home/config SDL_VIDEODRIVER=dummy \
      "$usr/bin/lanternix" --replay "$usr/share/lanternix/data/games/lighthouse/walkthrough.txt" \
      "$usr/share/lanternix/data/games/lighthouse" 2>&1) || fail "the installed demo game does not replay: $out"

desktop-file-validate "$usr/share/applications/lanternix.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=lanternix %f' "$usr/share/applications/lanternix.desktop" || fail "Exec line"

# Every type the entry claims is defined by the package's MIME file, and
# the MIME database built from it maps the names and the content.
types=$(sed -n 's/^MimeType=//p' "$usr/share/applications/lanternix.desktop" | tr ';' ' ')
[ -n "$types" ] || fail "no MimeType line"
for t in $types; do
    grep -q "<mime-type type=\"$t\">" "$usr/share/mime/packages/lanternix.xml" || fail "type $t is not defined"
done
XDG_DATA_DIRS=$usr/share update-mime-database "$usr/share/mime" 2> "$tmp/mime.log" || fail "update-mime-database"
[ -s "$tmp/mime.log" ] && fail "update-mime-database warns: $(cat "$tmp/mime.log")"
for pair in gpk:application/x-lanternix-gpk z1:application/x-zmachine z5:application/x-zmachine \
            z8:application/x-zmachine zblorb:application/x-zblorb zlb:application/x-zblorb; do
    grep -q ":${pair#*:}:\*\.${pair%%:*}\$" "$usr/share/mime/globs2" || fail "glob *.${pair%%:*} -> ${pair#*:}"
done
grep -q "GPK1" "$usr/share/mime/magic" || fail "GPK1 magic"

for size in 16 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/lanternix.png
    # PNG width and height: big-endian words at bytes 16 and 20.
    dims=$(od --endian=big -An -tu4 -j16 -N8 "$png" 2> /dev/null | tr -s ' ' | sed 's/^ //')
    [ "$dims" = "$size $size" ] || fail "icon ${size}x${size}: $dims"
done

for page in lanternix lanternix-pack; do
    gz=$usr/share/man/man1/$page.1.gz
    gzip -t "$gz" 2> /dev/null || fail "manual page $page"
    zcat "$gz" | grep -q "^\.TH $(echo "$page" | tr a-z A-Z | sed 's/-/\\\\-/') 1 \"\" \"Lanternix $version\"" ||
        fail "manual page $page header: $(zcat "$gz" | grep '^\.TH')"
    zcat "$gz" | grep -q '@' && fail "manual page $page has an unfilled @ field"
done
zcat "$usr/share/man/man1/lanternix.1.gz" | grep -q '^\.I /usr/share/lanternix/data$' || fail "manual page names the data folder"

depends=$(dpkg-deb -f "$deb" Depends)
for p in libsdl2-2.0-0 libluajit-5.1-2 libfreetype6 fonts-dejavu-core fonts-dejavu-extra; do
    echo "$depends" | grep -q "$p" || fail "Depends lacks $p: $depends"
done

[ $failures -eq 0 ] && echo "deb contents: ok"
exit $((failures > 0))
