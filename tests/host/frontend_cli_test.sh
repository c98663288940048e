#!/bin/sh
# The player's command line: --help and --version print and exit at once,
# an unknown option is refused with status 2, and the manual pages name
# every option the tools' --help lists.
# Usage: frontend_cli_test.sh PATH/TO/lanternix PATH/TO/lanternix-pack
set -u
player=$1
pack=$2
man_dir=$(cd "$(dirname "$0")/../../dist/man" && pwd)
. "$(dirname "$0")/support.sh"
own_home

out=$("$player" --version); rc=$?
[ $rc -eq 0 ] || fail "--version exits with $rc"
echo "$out" | grep -q '^lanternix [0-9][0-9.]*$' || fail "--version printed: $out"

out=$("$player" --help); rc=$?
[ $rc -eq 0 ] || fail "--help exits with $rc"
echo "$out" | grep -q '^Usage: lanternix \[GAME\]' || fail "--help printed: $out"
out=$("$player" somegame -h); rc=$?
[ $rc -eq 0 ] && echo "$out" | grep -q '^Usage:' || fail "-h after a game name"

out=$("$player" --bogus 2>&1); rc=$?
[ $rc -eq 2 ] || fail "an unknown option exits with $rc"
echo "$out" | grep -q 'unknown option --bogus' || fail "unknown option message: $out"

# Options in --help that the manual page does not name (roff writes - as \-).
check_manual() { # page help-text
    for option in $(printf '%s\n' "$2" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        sed 's/\\-/-/g' "$man_dir/$1" | grep -q -- "$option" || fail "$1 does not name $option"
    done
}
check_manual lanternix.1 "$("$player" --help) $("$player" --replay --help)"
check_manual lanternix-pack.1 "$("$pack" --help)"

# Nothing was written for a run that only printed.
[ ! -e "$tmp/config/lanternix/settings.lua" ] || fail "--help wrote settings"

finish frontend_cli_test
