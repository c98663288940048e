#!/bin/sh
# The same commands give the same transcript (output stream 2: the lower
# window's text and the commands) in zmrun and in dfrotz. The first two
# command lines turn the transcript on and name it "transcript.txt".
#     transcript_test.sh ZMRUN DFROTZ STORY COMMANDS
set -eu
zmrun=$1 dfrotz=$2 story=$3 commands=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The interpreters name themselves in the banner; dfrotz marks the end of
# its input.
normalise() {
    grep -v '^Standard interpreter' "$1" | grep -v '^EOT$' | sed 's/[[:space:]]*$//'
}

"$zmrun" "$story" "$commands" > zmrun.out 2>&1 || { cat zmrun.out >&2; exit 1; }
normalise transcript.txt > zmrun.txt
rm transcript.txt
"$dfrotz" -q -m -S 0 "$story" < "$commands" > dfrotz.out 2>&1
normalise transcript.txt > dfrotz.txt
diff -u dfrotz.txt zmrun.txt
[ -s zmrun.txt ] || { echo "empty transcript" >&2; exit 1; }
