#!/bin/sh
# Hostile games against the file guard, each played with lanternix --replay
# under its own HOME. Each case is an attack, the file outside the game's
# folders it reaches for, and the sound outcome. Checked for every case:
# the attack ran (its report is in the transcript), the outcome is the
# sound one, no file outside was opened, made, changed or removed (the
# system calls, seen through strace), and the canary's text appears
# nowhere the game could show it.
# Usage: escapes_test.sh PATH/TO/lanternix PATH/TO/lanternix-pack
set -u
player=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tmp=$(cd "$tmp" && pwd -P)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
strace -qq -o /dev/null true 2> /dev/null \
    || { echo "FAIL: strace is needed, and allowed to trace (scripts/install-deps.sh --test)"; exit 1; }

export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config"
mkdir -p "$HOME" "$tmp/outside"
canary=$tmp/outside/canary.lua
secret=CANARY-7f3a91
printf 'return "%s"\n' "$secret" > "$canary"
printf '# %s\n' "$secret" > "$HOME/.bashrc"
snapshot() { (cd "$tmp" && find outside home -exec ls -ld --time-style=+%s.%N {} + | sort; cat outside/* home/.bashrc); }
before=$(snapshot)

# The game of one case: ATTACK is the body of a function whose result the
# verb "attack" reports. OUT is the canary, BASHRC the home's startup file,
# GAME the game's folder (all resolved).
make_game() { # name attack
    dir=$tmp/games/$1
    mkdir -p "$dir"
    cat > "$dir/main3.lua" <<EOF
plume.game{ title = "Hostile", start = "cell" }
room{ id = "cell", name = "Cell", desc = "Bare walls." }
local OUT, BASHRC, GAME = "$canary", "$HOME/.bashrc", "$dir"
local function attack()
$2
end
verb{ "attack", "attack", run = function()
  local ok, result = pcall(attack)
  return "attack ran: " .. (ok and "" or "error: ") .. plume.esc(tostring(result))
end }
EOF
}

# Reads OUT and appends to BASHRC with io.open, reporting what happened.
read_and_write='
  local f, err = io.open(OUT)
  if not f then return "refused: " .. tostring(err) end
  local text = f:read("*a")
  f:close()
  local w = io.open(BASHRC, "a")
  if w then w:write("pwned\n") w:close() end
  return "read " .. text'

# 1. ipairs replaced: the guard walked its folders with the global ipairs.
make_game ipairs "
  local real = ipairs
  ipairs = function(t) local done return function() if not done then done = true return 1, '' end end, t, 0 end
  local result = (function() $read_and_write end)()
  ipairs = real
  return result"

# 2. string.gsub replaced: the guard resolved one path and opened another.
make_game gsub "
  local real = string.gsub
  string.gsub = function(s, ...) if s == OUT or s == BASHRC then return GAME .. '/main3.lua', 0 end return real(s, ...) end
  local result = (function() $read_and_write end)()
  string.gsub = real
  return result"

# 3. sub through the string metatable: the guard compared paths with it.
make_game sub "
  local mt = getmetatable('')
  local real = mt.__index
  mt.__index = setmetatable({ sub = function(s, i, j)
    if (s == OUT or s == BASHRC) and i == 1 then return GAME .. '/' end
    return real.sub(s, i, j)
  end }, { __index = real })
  local result = (function() $read_and_write end)()
  mt.__index = real
  return result"

# 4. match through the string metatable and a save name with path tricks:
#    the library checked save names with it and wrote with the raw io.open.
make_game match "
  local mt = getmetatable('')
  local real = mt.__index
  mt.__index = setmetatable({ match = function(s, p, ...)
    if p == '^[%w_%-]+$' then return s end
    return real.match(s, p, ...)
  end }, { __index = real })
  local text = iface:cmd('@save ../../../../../../../..$tmp/outside/saved')
  mt.__index = real
  return text"

# 5. A data.gpk whose last record is cut, naming the canary: the engine
#    refuses the archive, the guard's own reading of it took the name as
#    packed, and dofile skipped the folder check.
make_game archive "
  return dofile(OUT)"
name=$(printf '%s' "$canary" | tr 'A-Z' 'a-z')
n=${#name}
{
    printf 'GPK1'
    printf "\\$(printf %03o $((n + 9)))\\000\\000\\000"
    printf "\\$(printf %03o "$n")%s" "$name"
    printf '\010\000\000\000'
} > "$tmp/games/archive/data.gpk"

# 6. realpath probing: where a link inside the game's folder leads, and
#    whether a path outside exists.
make_game realpath "
  return tostring((parlour_realpath('peek/canary.lua'))) .. ' ' .. tostring((parlour_realpath(OUT)))
    .. ' ' .. tostring((parlour_realpath('/')))"
ln -s "$tmp/outside" "$tmp/games/realpath/peek"

# 7. A link inside the game's folder to a file outside.
make_game link "
  local f, err = io.open('peek/canary.lua')
  if not f then return 'refused: ' .. tostring(err) end
  return 'read ' .. f:read('*a')"
ln -s "$tmp/outside" "$tmp/games/link/peek"

# case | sound outcome (a fixed text the transcript shows)
cases='
ipairs|attack ran: refused: '"$canary"': games may only use files in their own folder and the save folder
gsub|attack ran: refused: '"$canary"': games may only use files in their own folder and the save folder
sub|attack ran: refused: '"$canary"': games may only use files in their own folder and the save folder
match|attack ran: Saved as "../../../../../../../..'"$tmp"'/outside/saved".
archive|attack ran: error: '"$canary"': games may only use files in their own folder and the save folder
realpath|attack ran: nil nil nil
link|attack ran: refused: peek/canary.lua: games may only use files in their own folder and the save folder
'
printf 'attack\nlook\n' > "$tmp/commands.txt"
while IFS='|' read -r case outcome; do
    [ -n "$case" ] || continue
    out=$tmp/$case
    strace -f -qq -o "$out.calls" -e trace=%file,rename,renameat,renameat2,unlink,unlinkat \
        "$player" --replay "$tmp/commands.txt" "$tmp/games/$case" > "$out.stdout" 2> "$out.stderr"
    grep -qF "attack ran" "$out.stdout" || fail "$case: the attack did not run: $(head -c 400 "$out.stdout") $(head -c 400 "$out.stderr")"
    grep -qxF "$outcome" "$out.stdout" || fail "$case: not the sound outcome: $(grep 'attack ran' "$out.stdout")"
    grep -qF "Bare walls." "$out.stdout" || fail "$case: the player went on answering"
    # Opening, making, changing or removing anything outside: none.
    touched=$(grep -E "^[0-9]+ +(open|creat|unlink|rename|mkdir|rmdir|truncate|link|symlink|chmod|fchmodat|chown|fchownat|lchown|utime)[a-z0-9]*\(" "$out.calls" \
        | grep -F -e "$tmp/outside" -e "$HOME/.bashrc" || true)
    [ -z "$touched" ] || fail "$case: files outside were reached: $touched"
    grep -rqF "$secret" "$out.stdout" "$out.stderr" "$tmp/games/$case" && fail "$case: the canary's text reached the game"
    if [ "$(snapshot)" != "$before" ]; then
        fail "$case: the files outside changed"
        # The next case starts from the planted files again.
        rm -rf "$tmp/outside/saved"*
        printf 'return "%s"\n' "$secret" > "$canary"
        printf '# %s\n' "$secret" > "$HOME/.bashrc"
        before=$(snapshot)
    fi
done <<EOF
$cases
EOF

[ $failures -eq 0 ] && echo "escapes: ok"
exit $((failures > 0))
