-- Save and restore by differences, undo of the last turns, the random seed
-- in the state, refused save files, and an older version's save loading
-- into a newer game.
local t = require("stories.support")

-- A fixture game written here: a few moving parts and a random answer.
local function write_game(dir, extra)
  os.execute("mkdir -p '" .. dir .. "'")
  t.write(dir .. "/main3.lua", [[
plume.game{ title = "Save Fixture", version = VERSION or "1", start = "yard", max_score = 5 }
room{ id = "yard", name = "Yard", desc = "A yard.", exits = { e = "shed" } }
room{ id = "shed", name = "Shed", desc = "A shed.", exits = { w = "yard" } }
obj{ id = "box", name = "box", loc = "yard", container = true, openable = true, open = false }
obj{ id = "ball", name = "ball", loc = "box", on = { take = function() plume.award("ball", 2) end } }
obj{ id = "stone", name = "stone", loc = "yard" }
game.vars.counter = 0
game.vars.notes = { first = "a", list = { 1, 2, 3 } }
verb{ "roll", "roll", run = function()
  game.vars.counter = game.vars.counter + 1
  game.vars.notes.list[#game.vars.notes.list + 1] = game.vars.counter
  return "You roll a " .. rnd(1, 1000000) .. " (" .. shuffle("die", { "odd", "even", "lucky" }) .. ")."
end }
verb{ "tally", "tally", free = true, run = function()
  local held = {}
  for _, id in ipairs({ "box", "ball", "stone", "lamp" }) do
    local ok, o = pcall(function() return O[id] end)
    if ok then held[#held + 1] = id .. "@" .. tostring(o.loc) .. (o.open and "+open" or "") end
  end
  return table.concat(held, " ") .. " Tally " .. game.vars.counter .. ": " .. table.concat(game.vars.notes.list, ",") ..
    (game.vars.notes.added and (" added=" .. game.vars.notes.added) or "") ..
    (O.stone.colour and (" colour=" .. O.stone.colour) or "")
end }
]] .. (extra or ""))
end

local function observe()
  local parts = {}
  for _, c in ipairs({ "@look", "@status", "tally" }) do parts[#parts + 1] = (t.cmd(c)) end
  return table.concat(parts, "\n--\n")
end

local root = t.tmpdir()
write_game(root .. "/v1")
local saves = t.open(root .. "/v1")
t.cmd("@start")

-- Save in the middle, play on, restore: the state is the saved one.
for _, c in ipairs({ "open box", "take ball", "roll", "e" }) do assert(select(2, t.cmd(c)), c) end
local saved = observe()
t.expect("@save middle", "Saved as \"middle\".", true)
local text = t.read(saves .. "/middle.sav")
assert(text and text:find("changes", 1, true) and text:find("\"ball.loc\"", 1, true), "a save holds differences:\n" .. tostring(text))
assert(not text:find("\"stone", 1, true), "unchanged objects are not in the save")
for _, c in ipairs({ "w", "drop ball", "roll", "roll", "take stone" }) do assert(select(2, t.cmd(c)), c) end
assert(observe() ~= saved, "playing on changes the state")
t.expect("@load middle", { "Restored \"middle\".", "Shed" }, true)
assert(observe() == saved, "restored state equals the saved one")
t.expect("restore middle", "Restored", true)

-- Undo after each of ten turns, back to the start of them.
local before = {}
local turns = { "w", "close box", "open box", "put ball in box", "roll", "take stone", "e", "drop stone", "roll", "w" }
for i, c in ipairs(turns) do
  before[i] = observe()
  assert(select(2, t.cmd(c)), c)
end
for i = #turns, 1, -1 do
  t.expect("@undo", "undone", true)
  assert(observe() == before[i], "undo " .. i .. " brings back the state before " .. turns[i])
end

-- The random seed is part of the state: undo and restore replay the same
-- outcomes.
local first = t.cmd("roll")
t.cmd("@undo")
assert(t.cmd("roll") == first, "undo then the same command gives the same outcome")
t.cmd("@save dice")
local after_save = t.cmd("roll")
t.cmd("@load dice")
assert(t.cmd("roll") == after_save, "restore then the same command gives the same outcome")

-- Only twenty turns are kept.
for _ = 1, 25 do t.cmd("roll") end
for _ = 1, 20 do t.expect("undo", "undone", true) end
t.expect("undo", "nothing to undo", true)

-- Any name names a save, kept as typed; its file is the name made safe,
-- in the save folder, and the same name restores it.
local files = {
  ["../escape"] = "%2E%2E%2Fescape.sav", ["/tmp/x"] = "%2Ftmp%2Fx.sav", ["a\\b"] = "a%5Cb.sav",
  [".hidden"] = "%2Ehidden.sav", ["Save 1"] = "Save 1.sav", ["Café {b:x}"] = "Café %7Bb%3Ax%7D.sav",
}
for name, file in pairs(files) do
  t.expect("@save " .. name, "Saved as \"" .. name .. "\".", true)
  assert(t.read(saves .. "/" .. file), name .. " saved as " .. file)
  t.expect("@load " .. name, "Restored \"" .. name .. "\".", true)
end
assert(not t.read(root .. "/escape.sav"), "nothing written outside the save folder")
t.expect("@save " .. ("x"):rep(241), "too long", false)

-- A save file holding code, or damaged, is refused and nothing changes.
local marker = root .. "/ran"
local state = observe()
local refused = {
  string.format('return { lanternix_save = 1, game = "Save Fixture", changes = { ["stone.loc"] = os.execute("touch %s") } }', marker),
  string.format('return { lanternix_save = 1, game = "Save Fixture", changes = { ["stone.loc"] = ("x"):rep(10) } }'),
  string.format('return { lanternix_save = 1, game = "Save Fixture", changes = { } } io.open("%s", "w")', marker),
  'return { lanternix_save = 1, game = "Save Fixture", changes = { ["stone.loc"] = "shed" }',
  string.dump(function() return { lanternix_save = 1 } end),
}
for i, body in ipairs(refused) do
  t.write(saves .. "/evil.sav", body)
  t.expect("@load evil", "was not loaded", false, "refused save " .. i)
  assert(observe() == state, "a refused save changes nothing (" .. i .. ")")
end
assert(not t.read(marker), "no code in a save file ran")
t.write(saves .. "/other.sav", 'return { lanternix_save = 1, game = "Another Game", changes = {} }')
t.expect("@load other", "a save of another game", false)
t.expect("@load missing", "There is no save called \"missing\".", false)

-- A save from an older version loads into a newer one that added fields:
-- the new fields keep their start values.
t.cmd("@restart")
for _, c in ipairs({ "open box", "take ball", "roll", "e" }) do t.cmd(c) end
t.expect("@save old", "Saved", true)
local old_state = observe()
write_game(root .. "/v2", [[
VERSION = "2"
game.version = "2"
game.vars.notes.added = "new"
O.stone.colour = "grey"
obj{ id = "lamp", name = "lamp", loc = "shed" }
]])
t.open(root .. "/v2", saves)
t.cmd("@start")
t.expect("@load old", { "Restored \"old\".", "Shed", "lamp" }, true)
local text2 = t.cmd("tally")
assert(text2:find("Tally 1: 1,2,3,1", 1, true), "old changes applied: " .. text2)
assert(text2:find("added=new", 1, true) and text2:find("colour=grey", 1, true), "new fields keep their start values: " .. text2)
assert(text2:find("ball@player", 1, true), "the ball is held: " .. text2)
assert(old_state:find("Score: 2/5", 1, true) and t.cmd("@status"):find("Score: 2/5", 1, true), "score restored")

-- plume2 keeps its passage, visits and variables through save and undo.
parlour.done()
t.open(t.games .. "/lantern-market")
t.cmd("@start")
t.cmd("Go in")
t.cmd("Visit the fruit seller")
t.cmd("Buy the moon-peach")
local at_peach = observe()
t.cmd("@save market")
t.cmd("1")
t.cmd("Visit the ribbon stall")
t.expect("@undo", "The Lantern Lane", true)
t.expect("@load market", { "A Moon-Peach", "You have 2 coins left." }, true)
assert(observe() == at_peach, "plume2 state restored")
assert(parlour.error() == nil, "no engine error: " .. tostring(parlour.error()))
parlour.done()
print("story_saves: ok")
