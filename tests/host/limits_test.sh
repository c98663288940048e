#!/bin/sh
# Limits seen through lanternix --replay with a game that misbehaves on
# command: the time and memory options, SIGTERM and SIGINT while a command
# is busy (the replay ends at once, through its normal end), a
# long answer cut with a note, and a zero byte in an answer. Every player
# is killed after a generous minute; a test that had to kill one fails.
# Usage: limits_test.sh PATH/TO/lanternix
set -u
player=$1
. "$(dirname "$0")/support.sh"
own_home

mkdir -p "$tmp/game"
cat > "$tmp/game/main3.lua" <<'EOF'
plume.game{ title = "Misbehaving", start = "den" }
room{ id = "den", name = "Den", desc = "A small den." }
verb{ "spin", "spin", run = function()
  local f = io.open("spinning", "w")
  f:write("yes")
  f:close()
  while true do end
end }
verb{ "hoard", "hoard", run = function()
  local t = {}
  for i = 1, 1e9 do t[i] = ("x"):rep(1000) .. i end
end }
verb{ "ramble", "ramble", run = function() return ("word "):rep(100000) end }
verb{ "zero", "zero", run = function() return "a\0b" end }
EOF

# Runs a replay of the given commands in the background; $pid is its
# process, the outputs go to $tmp/out and $tmp/err.
start() {
    printf '%s\n' "$1" > "$tmp/commands.txt"
    shift
    rm -f "$tmp/game/spinning"
    "$player" --replay "$tmp/commands.txt" "$@" "$tmp/game" > "$tmp/out" 2> "$tmp/err" &
    pid=$!
}

# Waits for the replay; kills it after a minute. $status is its exit
# status, $killed 1 when it had to be killed.
await() {
    killed=0
    waited=0
    while kill -0 "$pid" 2>/dev/null; do
        if [ $waited -ge 600 ]; then
            kill -KILL "$pid"
            killed=1
            break
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    wait "$pid"
    status=$?
}

# The game is busy once it wrote its mark.
wait_busy() {
    for _ in $(seq 300); do
        [ -e "$tmp/game/spinning" ] && return 0
        sleep 0.1
    done
    return 1
}

start spin --time-limit 1
await
[ $killed -eq 0 ] || fail "--time-limit 1: the replay had to be killed"
[ $status -eq 1 ] || fail "--time-limit 1: status $status"
grep -q 'took too long to answer (more than 1 second)' "$tmp/err" || fail "--time-limit 1: $(cat "$tmp/err")"

start hoard --memory-limit 32 --time-limit 60
await
[ $killed -eq 0 ] || fail "--memory-limit 32: the replay had to be killed"
grep -q 'used more memory than it may (32 MB)' "$tmp/err" || fail "--memory-limit 32: $(cat "$tmp/err")"

start x --time-limit nothing
await
[ $status -eq 2 ] && grep -q -- '--time-limit takes a number' "$tmp/err" || fail "a wrong limit: $status $(cat "$tmp/err")"

for signal in TERM INT; do
    start spin --time-limit 100
    if wait_busy; then
        kill -$signal "$pid"
    else
        fail "SIG$signal: the game never got busy: $(cat "$tmp/err")"
    fi
    await
    [ $killed -eq 0 ] || fail "SIG$signal: the replay had to be killed"
    [ $status -eq 1 ] || fail "SIG$signal: status $status"
    grep -q 'The game was stopped: the player is closing.' "$tmp/err" || fail "SIG$signal: $(cat "$tmp/err")"
done

start ramble
await
[ $status -eq 0 ] || fail "a long answer: status $status $(cat "$tmp/err")"
grep -q '^\[The rest of this answer was cut: it was longer than 256 KB.\]$' "$tmp/out" || fail "a long answer is cut with a note"
[ "$(wc -c < "$tmp/out")" -lt 300000 ] || fail "a long answer is cut: $(wc -c < "$tmp/out") bytes"

start zero
await
[ $status -eq 0 ] || fail "a zero byte: status $status $(cat "$tmp/err")"
# Shown as U+FFFD, the rest of the answer kept.
grep -q "^a$(printf '\357\277\275')b\$" "$tmp/out" || fail "a zero byte in the answer: $(cat "$tmp/out")"

finish limits_test
