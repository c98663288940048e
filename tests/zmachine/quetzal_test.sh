#!/bin/sh
# Saves move between interpreters: a game saved (by the story's own SAVE)
# in either zmrun or dfrotz, restored in both, plays on to the same
# transcript. PART1 ends with a save to "saved.qzl"; PART2 turns the
# transcript on, restores it and plays on.
#     quetzal_test.sh ZMRUN DFROTZ STORY PART1 PART2
set -eu
zmrun=$1 dfrotz=$2 story=$3 part1=$4 part2=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

normalise() {
    grep -v '^Standard interpreter' "$1" | grep -v '^EOT$' | sed 's/[[:space:]]*$//'
}

# restore_in INTERPRETER: plays part 2 from saved.qzl into NAME.txt.
restore_in() {
    rm -f transcript.txt
    if [ "$1" = zmrun ]; then
        "$zmrun" "$story" "$part2" > /dev/null 2>&1
    else
        "$dfrotz" -q -m -S 0 "$story" < "$part2" > /dev/null 2>&1
    fi
    normalise transcript.txt > "$2"
    grep -q 'Ok\.' "$2" || { echo "$1 did not restore:" >&2; cat "$2" >&2; exit 1; }
}

for maker in dfrotz zmrun; do
    rm -f saved.qzl
    if [ $maker = zmrun ]; then
        "$zmrun" "$story" "$part1" > /dev/null 2>&1
    else
        "$dfrotz" -q -m "$story" < "$part1" > /dev/null 2>&1
    fi
    [ -s saved.qzl ] || { echo "$maker made no save" >&2; exit 1; }
    restore_in zmrun from_$maker.zmrun.txt
    restore_in dfrotz from_$maker.dfrotz.txt
    diff -u from_$maker.dfrotz.txt from_$maker.zmrun.txt
done
