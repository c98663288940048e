# Shared by the shell tests, sourced after their arguments are read: a
# temporary folder $tmp removed at exit, fail counting failures, capture
# keeping a command's status and output, and finish ending the test.

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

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
