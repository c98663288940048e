#!/bin/sh
# Runs a command on a fresh Xvfb server of its own and gives back the
# command's exit status. Test runs may start servers at the same moment:
# each picks its own display number and moves on to another one when that
# number is taken.
n=$(( $$ % 500 + 300 ))
tries=0
while [ $tries -lt 20 ]; do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 &
        server=$!
        waited=0
        while [ ! -e "/tmp/.X11-unix/X$n" ] && kill -0 "$server" 2> /dev/null && [ $waited -lt 100 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$server" 2> /dev/null; then
            DISPLAY=":$n" "$@"
            rc=$?
            kill "$server" 2> /dev/null
            wait "$server" 2> /dev/null
            exit $rc
        fi
        kill "$server" 2> /dev/null
        wait "$server" 2> /dev/null
    fi
    n=$((n + 1))
    tries=$((tries + 1))
done
echo "xvfb_run.sh: no X server could be started" >&2
exit 1
