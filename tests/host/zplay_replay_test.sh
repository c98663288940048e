#!/bin/sh
# lanternix --replay with Z-machine stories: the cellar's walkthrough
# (its HELP menu read key by key) recorded and replayed with --expect, a
# changed line caught, the same seed giving the same transcript, a timed
# story whose time never runs out unless a line says so (@timeout), and a
# damaged story refused with its reason.
# Usage: zplay_replay_test.sh PATH/TO/lanternix PATH/TO/lanternix-pack
set -u
player=$1
story=$(dirname "$player")/zstories/cellar.z5
. "$(dirname "$0")/support.sh"
export XDG_DATA_HOME="$tmp/xdg-data" XDG_CONFIG_HOME="$tmp/xdg-config"
if [ ! -f "$story" ]; then
    echo "zplay_replay_test: no compiled test story (inform6 missing), nothing to test"
    exit 0
fi

cat > "$tmp/walk.txt" <<'COMMANDS'
east
take lamp
help
n
<return>
<return>
q
west
open trapdoor
turn lamp on
down
take bottle
up
COMMANDS

capture "$player" --replay "$tmp/walk.txt" --record "$tmp/expected.txt" "$story"
[ $status -eq 0 ] || fail "recording exits $status: $(cat "$tmp/stderr")"
grep -q 'The cellar is dark. Bring a light.' "$tmp/expected.txt" || fail "the menu's hint was read"
grep -q 'You have won' "$tmp/expected.txt" || fail "the walkthrough wins: $(tail -5 "$tmp/expected.txt")"
grep -q '^> <return>$' "$tmp/expected.txt" || fail "keys are echoed as commands"

capture "$player" --replay "$tmp/walk.txt" --expect "$tmp/expected.txt" "$story"
[ $status -eq 0 ] || fail "replaying with --expect exits $status: $(cat "$tmp/stderr")"

sed 's/Taken\./Taken!/' "$tmp/expected.txt" > "$tmp/changed.txt"
capture "$player" --replay "$tmp/walk.txt" --expect "$tmp/changed.txt" "$story"
[ $status -eq 1 ] || fail "a changed line exits $status, not 1"
grep -q 'Taken!' "$tmp/stderr" || fail "the difference is shown: $(cat "$tmp/stderr")"

timed=$(dirname "$player")/zstories/timer.z5
printf 'abc\n@timeout\n@timeout\nbye\n' > "$tmp/timed.txt"
capture "$player" --replay "$tmp/timed.txt" "$timed"
[ $status -eq 0 ] || fail "the timed story exits $status: $(cat "$tmp/stderr")"
grep -q 'You typed "abc" in time' "$tmp/stdout" || fail "no time runs out in a replay: $(cat "$tmp/stdout")"
grep -q '^\[key tick 2\]' "$tmp/stdout" && grep -q '^No key came' "$tmp/stdout" \
    || fail "@timeout runs the story's timer: $(cat "$tmp/stdout")"

head -c 4000 "$story" > "$tmp/cut.z5"
capture "$player" --replay "$tmp/walk.txt" "$tmp/cut.z5"
[ $status -eq 1 ] || fail "a cut story exits $status, not 1"
grep -q 'cut short' "$tmp/stderr" || fail "the reason is given: $(cat "$tmp/stderr")"
finish zplay_replay_test
