-- The parlour module: opening games, commands and their status, the last
-- error, the debug and standalone flags, and stopping. The test libraries
-- in data/plume2 and data/plume3 run each command as Lua text and answer
-- with its results; data/plume3/lanternix.lua counts its runs in
-- LANTERNIX_RUNS.
local t = require("support")
local sh, write = t.sh, t.write
local root = t.tmpdir()
local function game(name, scripts)
  local dir = root .. "/" .. name
  assert(os.execute("mkdir -p '" .. dir .. "'") == 0)
  for file, text in pairs(scripts) do write(dir .. "/" .. file, text) end
  return dir
end
local function real(path) return sh("cd '" .. path .. "' && pwd -P") end
local function pwd() return sh("pwd -P") end
local function expect(command, accepted, text)
  local a, t = parlour.cmd(command)
  assert(a == accepted and t == text, string.format("%s: got %s, %q; want %s, %q",
    command, tostring(a), tostring(t), tostring(accepted), text))
end

local MAIN = [[
LOG[#LOG + 1] = "main"
game = {}
function game:ini() LOG[#LOG + 1] = "game:ini" end
]]

-- Without arguments nothing at all comes back; without a game, commands fail.
assert(select("#", parlour.init()) == 0, "init() returns no values")
assert(select("#", parlour.cmd()) == 0, "cmd() returns no values")
assert(select("#", parlour.cmd(nil)) == 0, "cmd(nil) returns no values")
expect("return 'x'", false, "")
assert(not pcall(parlour.cmd, {}), "a table is no command")

-- The last error: read, replace, clear, the 512-character rule.
parlour.error("")
assert(parlour.error() == nil)
assert(parlour.error("first") == nil and parlour.error() == "first", "error(text) returns the previous error")
assert(parlour.error("") == "first" and parlour.error() == nil, "error('') clears")
assert(parlour.error(12) == nil and parlour.error() == "12", "a number is taken as its text")
parlour.error(("a"):rep(512))
assert(parlour.error() == ("a"):rep(512), "512 characters are kept")
parlour.error(("b"):rep(513))
assert(parlour.error() == ("b"):rep(508) .. "...", "513 characters are cut to 508 and ...")
assert(not pcall(parlour.error, {}), "a table raises the argument error")

-- A folder that is no game.
local start = pwd()
local ok, err = parlour.init(game("nothing", { ["readme.txt"] = "" }))
assert(ok == false and err == "Can not detect game format.", tostring(err))
assert(pwd() == start)

-- A plume3 game: what runs, in which order, and where.
local first = game("first", { ["main3.lua"] = MAIN })
assert(parlour.init(first) == true, tostring(parlour.error()))
assert(parlour.error() == nil, "a successful init clears the last error")
expect("return table.concat(LOG, ',')", true, "plume3,lanternix,plume:init,main,game:ini")
assert(LANTERNIX_RUNS == 1, "lanternix.lua runs once: " .. tostring(LANTERNIX_RUNS))
assert(pwd() == real(first), "the game's folder is the working folder")

-- The answer and the status of a command.
expect("return 'one'", true, "one")
expect("return '', false", false, "")
expect("return 42", true, "42")
expect("return", true, "")
expect("return nil, true", true, "")
expect("return 'text', nil", false, "text")
expect("return {}, 0", true, "")
parlour.error("")
expect("error('boom')", true, "")
assert(parlour.error() == "command:1: boom", tostring(parlour.error()))

-- debug(0) is on: tracebacks; debug() is off. standalone likewise.
parlour.debug(0)
expect("return tostring(DEBUG)", true, "true")
expect("error('deep')", true, "")
assert(parlour.error():find("^command:1: deep\nstack traceback:"), parlour.error())
parlour.debug()
expect("return tostring(DEBUG)", true, "false")
expect("error('flat')", true, "")
assert(parlour.error() == "command:1: flat", parlour.error())
parlour.standalone("yes")
expect("return tostring(STANDALONE)", true, "true")
parlour.standalone(false)
expect("return tostring(STANDALONE)", true, "false")

-- done: back to the start folder, no engine; a second game gets a fresh
-- state with lanternix.lua run once more.
assert(select("#", parlour.done()) == 0)
assert(pwd() == start, "done restores the working folder")
expect("return 'x'", false, "")
parlour.done()
local second = game("second", { ["main.lua"] = MAIN, ["lib.lua"] = "return 'from lib'" })
assert(parlour.init(second) == true, tostring(parlour.error()))
assert(LANTERNIX_RUNS == 2, "lanternix.lua runs in each new state: " .. tostring(LANTERNIX_RUNS))
expect("return table.concat(LOG, ',')", true, "plume2,lanternix,plume:init,main,game:ini")
expect("return dofile('lib.lua')", true, "from lib")
parlour.done()

-- A failing game:ini fails init with its error; the engine stays open
-- until done.
local broken = game("broken", { ["main3.lua"] = "game = {} function game:ini() error('no ini') end" })
ok, err = parlour.init(broken)
assert(ok == false and err:find("no ini"), tostring(err))
expect("return 'still open'", true, "still open")
parlour.done()
assert(pwd() == start)

t.remove_tree(root)
print("bridge_parlour: ok")
