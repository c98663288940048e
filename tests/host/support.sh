# Shared by the shell tests, sourced after their arguments are read: a
# temporary folder $tmp removed at exit, fail counting failures, own_home,
# capture keeping a command's status and output, and finish ending the test.

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Gives the player a home of its own in $tmp (settings in $tmp/config,
# saves and transcripts in $tmp/data): the user's are never read or written.
own_home() {
    export HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config"
}

# Runs a command; its status in $status, its output in $tmp/stdout and
# $tmp/stderr.
capture() {
    "$@" > "$tmp/stdout" 2> "$tmp/stderr"
    status=$?
}

# Prints the summary; the exit status is 1 when anything failed.
finish() { # name
    [ $failures -eq 0 ] && echo "$1: ok"
    exit $((failures > 0))
}
