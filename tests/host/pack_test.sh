#!/bin/sh
# lanternix-pack from the command line: packing, encoding, exit statuses
# and messages.
# Usage: pack_test.sh PATH/TO/lanternix PATH/TO/lanternix-pack
set -u
pack=$2
. "$(dirname "$0")/support.sh"

# Runs the tool; keeps its status, standard output and standard error.
run() { capture "$pack" "$@"; }

mkdir -p "$tmp/game/gfx"
printf 'hello\n' > "$tmp/game/main.lua"
printf 'PNGDATA' > "$tmp/game/gfx/Bg.PNG"

run "$tmp/out.gpk" "$tmp/game"
[ $status -eq 0 ] || fail "pack exits $status: $(cat "$tmp/stderr")"
[ "$(head -c 4 "$tmp/out.gpk")" = "GPK1" ] || fail "archive magic"
grep -qx "Added file: '$tmp/game/main.lua' size: 6" "$tmp/stderr" || fail "progress line for a file"
grep -qx "Added dir: 'gfx/' size: 7" "$tmp/stderr" || fail "progress line for a folder"
grep -qx "Added dir: '/' size: 13" "$tmp/stderr" || fail "progress line for the source"
grep -qa "gfx/bg.png" "$tmp/out.gpk" || fail "stored names are lower case"
grep -qa "PNGDATA" "$tmp/out.gpk" || fail "file data stored"
[ -s "$tmp/stdout" ] && fail "pack writes nothing on standard output"

run "$tmp/again.gpk" "$tmp/game//"
cmp -s "$tmp/out.gpk" "$tmp/again.gpk" || fail "trailing slashes pack the same tree"

run "$tmp/missing.gpk" "$tmp/nothing-here"
[ $status -eq 1 ] || fail "missing source exits $status"
grep -qx "Error creating gpk file..." "$tmp/stderr" || fail "missing source message: $(cat "$tmp/stderr")"

run "$tmp/no/such/dir/out.gpk" "$tmp/game"
[ $status -eq 1 ] || fail "unwritable output exits $status"

# The encoded form of "print(1)\n", byte for byte.
printf 'print(1)\n' > "$tmp/plain.lua"
run --encode "$tmp/plain.lua" "$tmp/enc.lua"
[ $status -eq 0 ] || fail "encode exits $status"
hex=$(od -An -tx1 "$tmp/enc.lua" | tr -d ' \n')
[ "$hex" = "24b7fc8f2c6de4adfd" ] || fail "encoded bytes: $hex"

run --encode "$tmp/none.lua" "$tmp/enc2.lua"
[ $status -eq 1 ] || fail "encode of a missing file exits $status"
grep -qx "Can't open on read: '$tmp/none.lua'." "$tmp/stderr" || fail "encode message: $(cat "$tmp/stderr")"

run --help
[ $status -eq 0 ] || fail "--help exits $status"
grep -q "^Usage: lanternix-pack OUTPUT.gpk SOURCE_DIR" "$tmp/stdout" || fail "--help prints usage"

for args in "" "only-one" "a b c" "--encode x" "--bogus a b" "--help extra"; do
    # shellcheck disable=SC2086
    run $args
    [ $status -eq 2 ] || fail "arguments '$args' exit $status"
    grep -q "^Usage:" "$tmp/stderr" || fail "arguments '$args' print usage on standard error"
done

finish pack
