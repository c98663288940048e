-- Errors for authors name the game file and line; a broken game reports its
-- error and the player keeps running.
local t = require("stories.support")
local root = t.tmpdir()

local function game_with(name, lines)
  local dir = root .. "/" .. name
  os.execute("mkdir -p '" .. dir .. "'")
  t.write(dir .. "/main3.lua", table.concat(lines, "\n") .. "\n")
  return dir
end

local HEAD = 'plume.game{ title = "Broken", start = "hall" }'
local cases = {
  { "missing id", { HEAD, 'room{ id = "hall", name = "Hall" }', 'obj{ name = "lamp", loc = "hall" }' },
    "main3.lua:3: obj{...} needs an id" },
  { "unknown exit", { HEAD, 'room{ id = "hall", name = "Hall",', '  exits = { n = "kichen" } }' },
    "main3.lua:2: room 'hall': the exit n leads to an unknown room 'kichen'" },
  { "unknown place", { HEAD, 'room{ id = "hall", name = "Hall" }', '', 'obj{ id = "lamp", loc = "hal" }' },
    "main3.lua:4: obj 'lamp' is in an unknown place 'hal'" },
  { "duplicate id", { HEAD, 'room{ id = "hall", name = "Hall" }', 'obj{ id = "hall", loc = "hall" }' },
    "main3.lua:3: duplicate id 'hall' (room defined at main3.lua:2)" },
  { "syntax", { HEAD, 'room{ id = "hall" name = "Hall" }' }, "main3.lua:2:" },
  { "no game", { 'room{ id = "hall", name = "Hall" }' }, "never called plume.game" },
}
for _, c in ipairs(cases) do
  parlour.done()
  local ok, err = parlour.init(game_with(c[1]:gsub(" ", "_"), c[2]))
  assert(ok == false, c[1] .. ": the game does not start")
  assert(type(err) == "string" and err:find(c[3], 1, true), c[1] .. ": the error names the place: " .. tostring(err))
end
parlour.done()

-- A handler that raises: the answer shows the error with its place, the
-- engine's last error holds it, the turn is taken back, play goes on.
t.open(game_with("raises", {
  HEAD,
  'room{ id = "hall", name = "Hall", desc = "A hall." }',
  'obj{ id = "vase", name = "vase", loc = "hall", on = { take = function(self)',
  '  self.loc = "player"',
  '  local broken = nil',
  '  return broken.pieces',
  'end } }',
  'obj{ id = "cup", name = "cup", loc = "hall" }',
}))
t.cmd("@start")
local text, ok = t.cmd("take vase")
assert(not ok, "a failing turn is not accepted")
assert(text:find("main3.lua:6:", 1, true) and text:find("on.take of obj 'vase'", 1, true), "the answer names file, line and handler:\n" .. text)
local stored = parlour.error()
assert(stored and stored:find("main3.lua:6:", 1, true), "the error is stored for the player: " .. tostring(stored))
parlour.error("")
t.expect("inventory", { "carrying nothing" }, true)
t.expect("take cup", "Taken.", true)
t.expect("@status", "Turns: 2", true)
assert(parlour.error() == nil, "no further error")
parlour.done()

-- Errors in plume2 name the file and line too.
local dir = root .. "/passages"
os.execute("mkdir -p '" .. dir .. "'")
t.write(dir .. "/main.lua", table.concat({
  'plume.game{ title = "Broken passages", start = "a" }',
  'passage{ id = "a", text = "A.", choices = { { "On", "b" } } }',
  'passage{ id = "b", text = "B.", choices = { { "Back", "c" } } }',
}, "\n"))
local ok2, err2 = parlour.init(dir)
assert(ok2 == false and err2:find("main.lua:3: passage 'b': choice 1 leads to an unknown passage 'c'", 1, true), tostring(err2))
parlour.done()
print("story_errors: ok")
