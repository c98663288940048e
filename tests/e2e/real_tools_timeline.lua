-- The turn timeline with the real story library: undo three turns, redo
-- two, then a new command (a branch); after each step the path matches a
-- fresh lanternix --replay of the same commands with the session's seed,
-- and so does the session's transcript file.
-- The path left behind can be taken again; a resumed session replays from
-- a save of its own, which is removed when the game closes.
local t = require("tools_support")
local storage = require("storage")
local game = t.write_game(t.tmpdir(), { ["main3.lua"] = [[
plume.game{ title = "Dice Den", start = "den" }
room{ id = "den", name = "Den", desc = "A small den.", exits = { n = "hall" } }
room{ id = "hall", name = "Hall", desc = "A long hall.", exits = { s = "den" } }
obj{ id = "coin", name = "coin", loc = "den" }
verb{ "roll", "roll", run = function() return "You roll " .. rnd(1, 1000000) .. "." end }
]] })
local S = t.start(game)
local drive, app = t.drive, t.app
local tl = app.tool("timeline")
assert(S.screen == "game" and tl.base == "@start", tostring(S.screen) .. " " .. tostring(tl.base) .. " " .. tostring(S.panel and S.panel.text))

local played = { "roll", "take coin", "n", "roll", "s", "roll" }
for _, c in ipairs(played) do drive.command(c) end
assert(tl.pos == 6, tl.pos .. " " .. drive.transcript_text())

local function path(n, extra)
  local list = {}
  for i = 1, n do list[i] = tl.entries[i].cmd end
  if extra then list[#list + 1] = extra end
  return list
end

-- The timeline's text and the view both show exactly the path.
local function check(commands, label)
  local want = t.replay(game, commands, tl.seed)
  assert(want:find("You roll", 1, true) or #commands == 0, label .. ": the replay ran:\n" .. want)
  assert(tl:transcript() == want, label .. ":\n--- timeline\n" .. tl:transcript() .. "\n--- replay\n" .. want)
  local inputs = t.inputs()
  assert(#inputs == #commands, label .. ": " .. #inputs .. " commands shown")
  for i, c in ipairs(commands) do assert(inputs[i] == "> " .. c, label .. ": shown " .. inputs[i]) end
end

check(played, "played")
-- The session's transcript file holds the very text of the replay.
local logged = storage.read_file(S.session.transcript_path)
local replayed = t.replay(game, played, tl.seed)
assert(logged == replayed, "--- transcript file\n" .. tostring(logged) .. "\n--- replay\n" .. replayed)
local rolls = {}
for roll in tl:transcript():gmatch("You roll (%d+)") do rolls[#rolls + 1] = roll end
assert(#rolls == 3 and rolls[1] ~= rolls[2], "chance gives different rolls")

for _ = 1, 3 do drive.key("left", "left alt") end
assert(tl.pos == 3 and #tl.entries == 6, "three turns back, the rest kept")
check({ "roll", "take coin", "n" }, "undo 3")
assert(S.status:find("^Hall") and S.status:find("Turns: 3", 1, true), S.status)

drive.key("right", "left alt")
drive.key("right", "left alt")
assert(tl.pos == 5)
check({ "roll", "take coin", "n", "roll", "s" }, "redo 2")

drive.command("drop coin")
assert(tl.pos == 6 and #tl.branches == 1 and tl.entries[6].cmd == "drop coin")
check(path(5, "drop coin"), "branch")

-- The panel lists the turns and the other path; taking it plays that
-- path again.
drive.key("f9")
assert(S.menu and S.menu.title:find("seed " .. tl.seed, 1, true))
local other
for i, it in ipairs(S.menu.items) do
  if it.label:find("^From turn 5:  > roll") then other = i end
end
assert(other, "the path left behind is listed")
S.menu.index = other
drive.key("return")
assert(not S.menu and tl.pos == 6 and tl.entries[6].cmd == "roll")
check(played, "the other path")
assert(#tl.branches == 1 and tl.branches[1].entries[6].cmd == "drop coin", "and the branch is kept")

-- A resumed session: its first step is a save the timeline made.
local saves = S.session.save_dir
app.close_game()
assert(not storage.exists(saves .. "/timeline-0.sav"))
app.open_game(game)
drive.pump()
assert(tl.base == "@load timeline-0" and storage.exists(saves .. "/timeline-0.sav"))
drive.command("roll")
local first = tl.entries[1].answer
drive.key("left", "left alt")
assert(tl.pos == 0 and S.status:find("Turns: 6", 1, true), S.status)
drive.key("right", "left alt")
assert(tl.pos == 1 and tl.entries[1].answer == first, "the same roll again")

-- A restore is replayed from a save made right after it.
drive.command("save here")
drive.command("n")
drive.command("restore here")
assert(tl.entries[#tl.entries].replay:match("^@load timeline%-%d+$"), tl.entries[#tl.entries].replay)
assert(storage.exists(saves .. "/" .. tl.entries[#tl.entries].replay:sub(7) .. ".sav"))
local listed = {}
for _, sv in ipairs(S.session:list_saves()) do listed[#listed + 1] = sv.name end
assert(table.concat(listed, ",") == "here", "the restore menu lists the player's saves only: " .. table.concat(listed, ","))
for _, e in ipairs(tl.entries) do assert(not e.cmd:match("^save"), "saves are not kept") end
drive.key("left", "left alt")
drive.key("right", "left alt")
assert(S.status:find("^Den"), S.status)
testhost.quit()
drive.pump()
for _, name in ipairs(system.readdir(saves) or {}) do
  assert(not name:match("^timeline"), "the timeline's saves are removed: " .. name)
end
print("real_tools_timeline: ok")
