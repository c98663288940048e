#!/bin/sh
# lanternix --game-info GAME: prints a good record with status 0, names
# every problem of a bad one with status 1 (a missing or broken cover
# included), and takes a game without a record as it is.
# Usage: game_info_test.sh PATH/TO/lanternix PATH/TO/lanternix-pack
set -u
player=$1
. "$(dirname "$0")/support.sh"
own_home
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

game() { mkdir -p "$tmp/$1" && echo '-- a game' > "$tmp/$1/main3.lua" && printf '%s\n' "$2" > "$tmp/$1/game.info"; }

game good 'return { title = "Good Game", author = "Me", cover = "cover.png" }'
cp "$source_dir/tests/e2e/data/games/lamplight/picture.png" "$tmp/good/cover.png"
out=$("$player" --game-info "$tmp/good" 2>"$tmp/err"); rc=$?
[ $rc -eq 0 ] || fail "a good record exits with $rc: $(cat "$tmp/err")"
[ "$out" = "title: Good Game
author: Me
cover: cover.png" ] || fail "a good record printed: $out"

game bad 'return { title = 7, colour = "red", cover = "../x.png" }'
"$player" --game-info "$tmp/bad" >/dev/null 2>"$tmp/err"; rc=$?
[ $rc -eq 1 ] || fail "a bad record exits with $rc"
for problem in "unknown field colour" "title must be a text" "cover must be a path inside the game"; do
  grep -q "game.info: $problem" "$tmp/err" || fail "not named: $problem: $(cat "$tmp/err")"
done

game nocover 'return { title = "T", cover = "missing.png" }'
"$player" --game-info "$tmp/nocover" >/dev/null 2>"$tmp/err"; rc=$?
[ $rc -eq 1 ] && grep -q "missing.png is not a file of the game" "$tmp/err" || fail "a missing cover: $rc $(cat "$tmp/err")"

game badcover 'return { title = "T", cover = "cover.png" }'
echo "not a picture" > "$tmp/badcover/cover.png"
"$player" --game-info "$tmp/badcover" >/dev/null 2>"$tmp/err"; rc=$?
[ $rc -eq 1 ] && grep -q "not a picture that can be shown" "$tmp/err" || fail "a broken cover: $rc $(cat "$tmp/err")"

game garbage 'return { title = '
"$player" --game-info "$tmp/garbage" >/dev/null 2>"$tmp/err"; rc=$?
[ $rc -eq 1 ] && grep -q "not plain data" "$tmp/err" || fail "a damaged record: $rc $(cat "$tmp/err")"

mkdir -p "$tmp/plain" && echo '-- a game' > "$tmp/plain/main3.lua"
out=$("$player" --game-info "$tmp/plain" 2>&1); rc=$?
[ $rc -eq 0 ] && [ "$out" = "no game.info" ] || fail "no record: $rc $out"

# lanternix-pack asks the player beside it: a record with problems packs
# nothing, a good one packs.
pack=$2
"$pack" "$tmp/bad.gpk" "$tmp/bad" >/dev/null 2>"$tmp/err"; rc=$?
[ $rc -eq 1 ] && [ ! -e "$tmp/bad.gpk" ] || fail "a bad record packed: $rc"
grep -q "game.info: unknown field colour" "$tmp/err" && grep -q "nothing was packed" "$tmp/err" ||
  fail "the pack names the problems: $(cat "$tmp/err")"
"$pack" "$tmp/good.gpk" "$tmp/good" >/dev/null 2>"$tmp/err"; rc=$?
[ $rc -eq 0 ] && [ -s "$tmp/good.gpk" ] || fail "a good record: $rc $(cat "$tmp/err")"
out=$("$player" --game-info "$tmp/good.gpk" 2>&1); rc=$?
[ $rc -eq 0 ] && echo "$out" | grep -q '^title: Good Game$' || fail "the packed record: $rc $out"

finish game_info_test
