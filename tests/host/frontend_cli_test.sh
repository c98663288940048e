#!/bin/sh
# The player's command line: --help and --version print and exit at once,
# an unknown option is refused with status 2.
# Usage: frontend_cli_test.sh PATH/TO/lanternix
set -u
player=$1
. "$(dirname "$0")/support.sh"
export HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config"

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

# Nothing was written for a run that only printed.
[ ! -e "$tmp/config/lanternix/settings.lua" ] || fail "--help wrote settings"

finish frontend_cli_test
