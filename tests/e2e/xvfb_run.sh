#!/bin/sh
# Runs a command under a fresh Xvfb server. Several test runs may start
# servers at the same moment: each picks its own display number and tries
# another one when the server (or the window on it) could not be made.
rc=1
for try in 1 2 3; do
    n=$(( ($$ * 7 + try * 131) % 600 + 200 ))
    out=$(mktemp)
    xvfb-run -a -n "$n" -s "-screen 0 1280x800x24" "$@" > "$out" 2>&1
    rc=$?
    cat "$out"
    if ! grep -q -e "Xvfb failed to start" -e "Can not create window" "$out"; then
        rm -f "$out"
        exit $rc
    fi
    rm -f "$out"
done
exit $rc
