#!/bin/sh
# The opcode suite in zmrun: every check passes. With dfrotz, the suite
# passes there too (so its expectations are right), and the save it makes
# in each interpreter restores in the other.
#     opcodes_test.sh ZMRUN STORY COMMANDS [DFROTZ]
set -eu
zmrun=$1 story=$2 commands=$3 dfrotz=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

passes() { # NAME OUTPUT-FILE
    if grep -q FAIL "$2" || ! grep -q 'ALL PASSED' "$2"; then
        echo "$1 did not pass:" >&2
        cat "$2" >&2
        exit 1
    fi
}

"$zmrun" "$story" "$commands" > zmrun.out 2>&1 || { cat zmrun.out >&2; exit 1; }
passes zmrun zmrun.out
[ -n "$dfrotz" ] || exit 0

rm -f opcodes_test.qzl
"$dfrotz" -q -m -w 200 "$story" < "$commands" > dfrotz.out 2>&1
passes dfrotz dfrotz.out

case "$story" in *.z3) exit 0 ;; esac # no save in the version 3 suite
# dfrotz's save, restored by zmrun at the first input: play resumes after
# the save instruction and passes the rest.
mv opcodes_test.qzl from_dfrotz.qzl
printf '!restore from_dfrotz.qzl\n' > restore.cmd
"$zmrun" "$story" restore.cmd > restored.out 2>&1 || { cat restored.out >&2; exit 1; }
grep -q 'restore done' restored.out || { cat restored.out >&2; exit 1; }
passes "zmrun restoring dfrotz's save" restored.out
# zmrun's save, loaded by dfrotz at its start.
rm -f opcodes_test.qzl
"$zmrun" "$story" "$commands" > /dev/null 2>&1
"$dfrotz" -q -m -w 200 -L opcodes_test.qzl "$story" < /dev/null > loaded.out 2>&1
passes "dfrotz restoring zmrun's save" loaded.out
