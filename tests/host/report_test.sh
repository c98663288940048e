#!/bin/sh
# lanternix-pack --report: a replay of a command file in a game folder,
# the files it never opened (scripts loaded with dofile, files read, the
# pictures an answer shows all count as opened) and the files the game
# tried to open that do not exist; errors and exit statuses.
# Usage: report_test.sh PATH/TO/lanternix PATH/TO/lanternix-pack
set -u
pack=$2
. "$(dirname "$0")/support.sh"

run() { capture "$pack" "$@"; }

game=$tmp/attic
mkdir -p "$game/pics" "$game/sounds" "$game/old"
cat > "$game/main3.lua" <<'EOF'
plume.game{ title = "Attic", start = "attic" }
dofile("rooms.lua")
local function read(name)
  local f = io.open(name, "r")
  if not f then return "Nothing." end
  local text = f:read("*a")
  f:close()
  return text
end
verb{ "read", "read notes", run = function() return read("notes.txt") end }
verb{ "listen", "listen", run = function() return read("sounds/rain.ogg") end }
verb{ "write", "write", run = function()
  local f = io.open("diary.txt", "w") f:write("x") f:close() return "Written." end }
verb{ "peek", "peek", run = function() return read("/etc/passwd") end }
EOF
echo 'room{ id = "attic", name = "Attic", desc = "Dusty. {img:pics/map.png|a map} {img:pics/gone.png|torn}" }' > "$game/rooms.lua"
echo "Buy candles." > "$game/notes.txt"
printf 'PNG' > "$game/pics/map.png"
printf 'PNG' > "$game/pics/old.png"
echo "never read" > "$game/unused.txt"
echo "never read" > "$game/old/notes.txt"
printf 'read notes\nlisten\nwrite\npeek\n' > "$tmp/commands.txt"

run --report "$tmp/commands.txt" "$game"
[ $status -eq 0 ] || fail "report exits $status: $(cat "$tmp/stderr")"
root=$(cd "$game" && pwd -P)
cat > "$tmp/want" <<EOF
Files of $root that the replay never opened: 3
  old/notes.txt
  pics/old.png
  unused.txt
Files the game tried to open that do not exist: 2
  pics/gone.png
  sounds/rain.ogg
EOF
diff "$tmp/want" "$tmp/stdout" > "$tmp/diff" || fail "report: $(cat "$tmp/diff")"

# A command file that reaches no file: everything but the main script unused.
printf 'look\n' > "$tmp/look.txt"
run --report "$tmp/look.txt" "$game"
grep -qx "  rooms.lua" "$tmp/stdout" && fail "a dofile'd script is opened when the game starts"
grep -qx "  notes.txt" "$tmp/stdout" || fail "notes.txt unused without 'read notes'"
grep -qx "  main3.lua" "$tmp/stdout" && fail "the main script is always opened"

# The replay stopping at a game error: the report still comes, status 1.
echo 'verb{ "boom", "boom", run = function() error("kaboom") end }' >> "$game/rooms.lua"
printf 'read notes\nboom\n' > "$tmp/boom.txt"
run --report "$tmp/boom.txt" "$game"
[ $status -eq 1 ] || fail "a replay stopped by an error exits $status"
grep -q "stopped early" "$tmp/stderr" || fail "says the replay stopped early: $(cat "$tmp/stderr")"
grep -qx "  notes.txt" "$tmp/stdout" && fail "files opened before the error count"

# Not a folder, no command file, wrong arguments.
run --report "$tmp/commands.txt" "$tmp/commands.txt"
[ $status -eq 1 ] || fail "a file as the game exits $status"
run --report "$tmp/none.txt" "$game"
[ $status -eq 1 ] || fail "a missing command file exits $status"
run --report "$tmp/commands.txt"
[ $status -eq 2 ] || fail "--report with one argument exits $status"

finish report
