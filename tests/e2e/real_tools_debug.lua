-- The author's tools of --debug with the real story library: hot reload of
-- a game edited during the session (transcript, scroll position and state
-- kept, the commands replayed, the new scripts in effect), a script that
-- does not compile and one that fails at start, the error overlay of a
-- raising handler with the retry after the fix, and the console.
local t = require("tools_support")
local storage = require("storage")
local dir = t.tmpdir()
local main = storage.join(dir, "main3.lua")
local v1 = [[
plume.game{ title = "Workshop", start = "bench" }
room{ id = "bench", name = "Bench", desc = "A cluttered bench.", exits = { n = "store" } }
room{ id = "store", name = "Store", desc = "Shelves of parts.", exits = { s = "bench" } }
obj{ id = "spring", name = "spring", loc = "bench" }
verb{ "push", "push button", run = function()
  local wires = nil
  return "The button clicks " .. wires.colour .. "."
end }
]]
t.write_game(dir, { ["main3.lua"] = v1 })
local S = t.start("--debug", dir)
local drive, app = t.drive, t.app
local dev, tl = app.tool("devtools"), app.tool("timeline")
assert(S.screen == "game" and dev.on)

drive.command("take spring")
drive.command("n")
for _ = 1, 8 do drive.command("look") end
drive.key("pageup")
assert(not S.tr.follow, "scrolled back")
local before = { text = drive.transcript_text(), top = { S.tr.top.i, S.tr.top.off }, status = S.status }

-- Hot reload: the store is described anew and a verb is added.
local v2 = v1:gsub("Shelves of parts%.", "Shelves of shining parts.") ..
  'verb{ "whistle", "whistle", run = function() return "You whistle a tune." end }\n'
assert(storage.write_file(main, v2))
-- The player looks at the scripts on its own, twice a second.
system.sleep(require("tools.devtools").INTERVAL + 0.1)
drive.pump()
assert(drive.transcript_text() == before.text, "the transcript is kept")
assert(not S.tr.follow and S.tr.top.i == before.top[1] and S.tr.top.off == before.top[2], "the scroll position is kept")
assert(S.status == before.status, S.status .. " / " .. before.status)
assert(dev.toast and dev.toast.text == "Reloaded main3.lua: 10 commands replayed.", dev.toast and dev.toast.text)
drive.command("look")
assert(drive.transcript_text(#S.tr.blocks - 3):find("shining parts", 1, true), "the new description")
drive.command("whistle")
assert(drive.transcript_text(#S.tr.blocks):find("You whistle a tune.", 1, true), "the new verb")
drive.command("inventory")
assert(drive.transcript_text(#S.tr.blocks - 2):find("spring", 1, true), "the replayed state")

-- A handler that raises: the overlay with message, traceback and source;
-- the game goes on.
drive.command("push button")
local r = dev.report
assert(r and r.title == "The game raised an error" and r.command == "push button")
assert(r.message:find("attempt to index local 'wires'", 1, true), r.message)
assert(#r.trace > 0, "a traceback")
assert(r.file == "main3.lua" and r.line == 7, tostring(r.file) .. ":" .. tostring(r.line))
local marked
for _, s in ipairs(r.source) do if s[1] == 7 then marked = s[2] end end
assert(marked and marked:find("wires.colour", 1, true), "the source line")
assert(S.session, "the session lives")
-- The story tells the error once, without the traceback or the player's paths.
local told = drive.transcript_text()
local _, times = told:gsub("attempt to index local 'wires'", "")
assert(times == 1 and not told:find("traceback", 1, true) and not told:find(DATADIR, 1, true), told)
-- In a narrow window the overlay wraps long lines (a traceback with long
-- paths) instead of cutting them, and a reload notice does not hide its
-- title.
local W0, H0 = S.W, S.H
testhost.resize(420, 480)
drive.pump()
local tw = 420 - 2 * 40
local lines = dev:report_lines(tw)
local trace = {}
for _, l in ipairs(lines) do
  if l then
    assert(l[1]:width(l[2]) <= tw and not l[2]:find("…", 1, true), "a line fits: " .. l[2])
    trace[#trace + 1] = l[2]:gsub("%s", "")
  end
end
trace = table.concat(trace)
for _, t in ipairs(r.trace) do assert(trace:find(t:gsub("%s", ""), 1, true), "the whole trace line shows: " .. t) end
local function title_ink() return drive.count(0, 0, S.W, S.H, S.colours.error, 20) end
S.tr:repaint() app.draw()
local alone = title_ink()
dev:say("Reloaded main3.lua, scripts/other.lua: 10 commands replayed.")
app.draw()
assert(title_ink() >= alone, "the notice leaves the title visible: " .. title_ink() .. " of " .. alone)
testhost.resize(W0, H0)
drive.pump()
drive.key("escape")
assert(not dev.report)
local turns = #tl.entries
drive.command("look")
assert(#tl.entries == turns + 1 and tl.entries[#tl.entries].cmd == "look", "the failed command is not kept")

-- Fixed while the overlay shows: Enter reloads and retries.
drive.command("push button")
assert(dev.report and dev.report.command == "push button")
assert(storage.write_file(main, (v2:gsub("local wires = nil", 'local wires = { colour = "green" }'))))
drive.key("return")
assert(not dev.report, "the retry worked")
assert(drive.transcript_text(#S.tr.blocks):find("The button clicks green.", 1, true), drive.transcript_text(#S.tr.blocks))
assert(tl.entries[#tl.entries].cmd == "push button")

-- A script that does not compile: shown, and the running game is kept.
local good = storage.read_file(main)
assert(storage.write_file(main, good .. "\nroom{ id = \n"))
assert(dev:check(true))
assert(dev.report and dev.report.title == "A changed script does not compile", dev.report and dev.report.title)
assert(dev.report.file == "main3.lua", tostring(dev.report.file))
drive.key("escape")
drive.command("whistle")
assert(drive.transcript_text(#S.tr.blocks):find("You whistle a tune.", 1, true), "the old game answers")

-- A script that fails at start: the game stops, the session waits for
-- the fix, which brings everything back.
assert(storage.write_file(main, 'error("broken at start")\n' .. good))
assert(dev:check(true))
assert(dev.down and dev.report and dev.report.title == "The game could not be started again")
assert(dev.report.message:find("broken at start", 1, true))
drive.key("escape")
local blocks = #S.tr.blocks
drive.command("look")
assert(S.tr.blocks[#S.tr.blocks].role == "error" and #S.tr.blocks == blocks + 1, "commands wait for the fix")
assert(storage.write_file(main, good))
assert(dev:check(true))
assert(not dev.down, "running again")
drive.command("@status")
assert(S.status:find("^Store"), S.status)

-- The console: values of the game's state, statements, errors.
drive.key("f12")
assert(dev.console, "console open")
-- The lines a console line answers with, and their roles.
local function eval(code)
  local from = #dev.console.lines + 2
  drive.type(code)
  drive.key("return")
  local text, roles = {}, {}
  for i = from, #dev.console.lines do
    text[#text + 1] = dev.console.lines[i].text
    roles[dev.console.lines[i].role] = true
  end
  return table.concat(text, "\n"), roles
end
local out, roles = eval("O.spring.loc")
assert(out == '"player"' and roles.output, out)
assert(eval("game.vars.seen = 3") == "ok")
out = eval("game.vars")
assert(out:find("^{\n  seen = 3,") and out:find("\n}$"), out)
out, roles = eval("nosuch.x")
assert(roles.error and not roles.output and out:find("attempt to index global 'nosuch'", 1, true), out)
drive.key("escape")
assert(not dev.console)
drive.type("look")
assert(S.edit.text == "look", "keys go to the game again")
print("real_tools_debug: ok")
