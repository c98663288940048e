-- SIGTERM while the game is busy in a command, in the window: the engine
-- stops the command, the player shows why, then closes as for its own
-- quit, saving the game on the way: the autosave is there afterwards.
local drive = require("drive")
local storage = require("storage")

local root = os.tmpname()
os.remove(root)
local game_dir = root .. "/spinner"
assert(os.execute("mkdir -p '" .. game_dir .. "'") == 0)
local f = assert(io.open(game_dir .. "/main3.lua", "wb"))
f:write([[
plume.game{ title = "Spinner", start = "den" }
room{ id = "den", name = "Den", desc = "A small den." }
verb{ "spin", "spin", run = function()
  local mark = io.open("spinning", "w")
  mark:write("yes")
  mark:close()
  while true do end
end }
]])
f:close()

-- A time budget far beyond the test: only the signal can end the command.
local S = drive.start("--time-limit", "600", game_dir)
assert(S.screen == "game", S.panel and S.panel.text)
drive.command("look")
local autosave = S.session.save_dir .. "/autosave.sav"
assert(storage.exists(autosave), "a turn is autosaved")
os.remove(autosave)

-- A watcher sends the player SIGTERM once the game is busy (or after a
-- minute, when it never got busy).
assert(os.execute(string.format(
  "(for i in $(seq 600); do [ -e '%s/spinning' ] && break; sleep 0.1; done; kill -TERM $PPID) >/dev/null 2>&1 &",
  game_dir)) == 0)
drive.command("spin")

assert(drive.transcript_text():find("The game was stopped: the player is closing.", 1, true), drive.transcript_text())
assert(not drive.app.running, "the player is closing")
assert(S.session == nil, "the game was closed")
assert(storage.exists(autosave), "the game was saved on the way out")
os.execute("rm -rf '" .. root .. "'")
