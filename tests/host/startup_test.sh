#!/bin/sh
# Start-up of the real executable: ARGS, EXEFILE and DATADIR (also through
# a symbolic link), PATHSEP, module registration, exit statuses and the
# error report of the start chunk.
# Usage: startup_test.sh PATH/TO/lanternix
set -u
player=$1
. "$(dirname "$0")/support.sh"

# A player copy with the given core.lua (none when the text is empty).
make_player() { # dir core-text
    mkdir -p "$1/data/core"
    cp "$player" "$1/lanternix"
    [ -n "$2" ] && printf '%s\n' "$2" > "$1/data/core/core.lua"
}

make_player "$tmp/real" '
local core = {}
function core.init() io.write("init;") end
function core.run()
  print("run;")
  print("args=" .. #ARGS .. ":" .. table.concat(ARGS, "|"))
  print("exe=" .. EXEFILE)
  print("data=" .. DATADIR)
  print("sep=" .. PATHSEP .. " font=" .. FONTRENDERER .. " platform=" .. PLATFORM)
  print("scale=" .. type(SCALE))
  for _, m in ipairs({ "system", "gfx", "parlour" }) do
    assert(package.loaded[m] == _G[m] and require(m) == _G[m] and type(_G[m]) == "table", m)
  end
  print("modules=ok")
end
return core'
real=$(cd "$tmp/real" && pwd -P)

out=$("$tmp/real/lanternix"); status=$?
[ $status -eq 0 ] || fail "normal run exits $status"
echo "$out" | grep -q '^init;run;$' || fail "init then run: $out"
echo "$out" | grep -qx "args=1:$tmp/real/lanternix" || fail "ARGS with no arguments: $out"
echo "$out" | grep -qx "exe=$real/lanternix" || fail "EXEFILE: $out"
echo "$out" | grep -qx "data=$real/data" || fail "DATADIR: $out"
echo "$out" | grep -qx "sep=/ font=freetype platform=Linux" || fail "PATHSEP, FONTRENDERER, PLATFORM: $out"
echo "$out" | grep -qx "scale=number" || fail "SCALE: $out"
echo "$out" | grep -qx "modules=ok" || fail "modules: $out"

out=$(cd "$tmp/real" && ./lanternix one "two words")
echo "$out" | grep -qx "args=3:./lanternix|one|two words" || fail "ARGS with two arguments: $out"

# Through a symbolic link the data folder is the real executable's.
mkdir -p "$tmp/elsewhere/data/core"
ln -s "$tmp/real/lanternix" "$tmp/elsewhere/lx"
out=$("$tmp/elsewhere/lx")
echo "$out" | grep -qx "exe=$real/lanternix" || fail "EXEFILE through a link: $out"
echo "$out" | grep -qx "data=$real/data" || fail "DATADIR through a link: $out"

# Installed as PREFIX/bin/lanternix, the data is in PREFIX/share/lanternix;
# a data folder beside the executable still comes first.
mkdir -p "$tmp/prefix/bin" "$tmp/prefix/share/lanternix"
cp "$player" "$tmp/prefix/bin/lanternix"
cp -R "$tmp/real/data" "$tmp/prefix/share/lanternix/data"
prefix=$(cd "$tmp/prefix" && pwd -P)
out=$("$tmp/prefix/bin/lanternix")
echo "$out" | grep -qx "data=$prefix/share/lanternix/data" || fail "DATADIR when installed: $out"
mkdir -p "$tmp/prefix/bin/data"
cp -R "$tmp/real/data/core" "$tmp/prefix/bin/data/core"
out=$("$tmp/prefix/bin/lanternix")
echo "$out" | grep -qx "data=$prefix/bin/data" || fail "DATADIR beside the executable first: $out"

# No core.lua: the error report, a traceback, status 1.
make_player "$tmp/nocore" ""
out=$("$tmp/nocore/lanternix" 2>&1); status=$?
[ $status -eq 1 ] || fail "missing core exits $status"
echo "$out" | grep -q "^Error: .*module 'core' not found" || fail "missing core report: $out"
echo "$out" | grep -q "stack traceback:" || fail "missing core traceback: $out"

# An error in init: on_error is called with it, the report has a traceback.
make_player "$tmp/initerr" '
local core = {}
function core.init() error("broken init") end
function core.run() print("run must not be reached") end
function core.on_error(e) print("on_error got: " .. tostring(e)) error("swallowed") end
return core'
out=$("$tmp/initerr/lanternix" 2>&1); status=$?
[ $status -eq 1 ] || fail "init error exits $status"
echo "$out" | grep -q "^Error: .*broken init" || fail "init error report: $out"
echo "$out" | grep -q "stack traceback:" || fail "init error traceback: $out"
echo "$out" | grep -q "^on_error got: .*broken init" || fail "on_error called: $out"
echo "$out" | grep -q "must not be reached" && fail "run after a failed init"

# A core that does not compile is an error like any other.
make_player "$tmp/syntax" 'return {'
"$tmp/syntax/lanternix" > /dev/null 2>&1; status=$?
[ $status -eq 1 ] || fail "syntax error in core exits $status"

finish startup
