-- The player's turn, start-up and memory (run by the player itself:
-- sh scripts/bench.sh turn). The demo game through the real front end,
-- with autosave and the timeline on as a player has them: start-up to the
-- first frame with the game's text, then turns from the Return key to
-- the answer presented, the autosave's size as the session grows, and
-- where the resident memory lies after the first turn (/proc/self/smaps).
local app = require("app")
local game = require("game")
local view = require("view")
local storage = require("storage")

local source = assert(os.getenv("LANTERNIX_SOURCE_DIR"), "LANTERNIX_SOURCE_DIR names the checkout")

-- The game's engine-side script asks the front end (the save folder ...)
-- through the core module, which here is the benchmark's: it passes the
-- questions on as the player's own core does.
local core = assert(package.loaded.core, "run by the test core")
core.engine_query = function(key) return app.engine_query(key) end
core.engine_service = function(name, text) return app.engine_service(name, text) end

local function report(name, value, unit)
  print(string.format("%-52s %12.3f %s", name, value, unit))
end

local function median(t)
  table.sort(t)
  local n = #t
  return n % 2 == 1 and t[(n + 1) / 2] or (t[n / 2] + t[n / 2 + 1]) / 2
end

-- Resident kilobytes by where the pages come from, largest first.
local function resident_by_mapping()
  local by, total, current = {}, 0, nil
  for l in io.lines("/proc/self/smaps") do
    local path = l:match("^%x+%-%x+ %S+ %S+ %S+ %S+%s*(.*)$")
    if path then
      current = path == "" and "[anonymous]" or path:gsub("^.*/", "")
    else
      local kb = l:match("^Rss:%s+(%d+) kB")
      if kb then
        by[current] = (by[current] or 0) + tonumber(kb)
        total = total + tonumber(kb)
      end
    end
  end
  local list = {}
  for k, v in pairs(by) do list[#list + 1] = { k, v } end
  table.sort(list, function(a, b) return a[2] > b[2] end)
  return total, list
end

local function file_size(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local n = f:seek("end")
  f:close()
  return n
end

-- Start-up: from the front end's start to the first frame showing the
-- game's text (the process, SDL and LuaJIT start before this script; see
-- README for that part).
local t0, c0 = system.time(), os.clock()
assert(app.init({ "lanternix", source .. "/data/games/lighthouse" }), "the player did not start")
app.pump()
assert(app.screen == "game" and game.tr and game.tr:count() > 0, "the game's text is on screen")
report("start-up: front end to first frame with the game's text", (system.time() - t0) * 1000, "ms")
report("  (cpu)", (os.clock() - c0) * 1000, "ms")
report("window", view.W, "px wide")
report("window", view.H, "px high")

local commands = { "look", "examine lantern", "north", "south", "inventory", "look", "wait", "examine door" }
local function turn(command)
  game.edit:set(command)
  local t, c = system.time(), os.clock()
  app.handle("keydown", "return")
  app.draw()
  return system.time() - t, os.clock() - c
end

turn("look")
collectgarbage()
collectgarbage()
local total, list = resident_by_mapping()
report("resident after the first turn", total / 1024, "MiB")
for i = 1, math.min(8, #list) do
  report("  " .. list[i][1], list[i][2] / 1024, "MiB")
end
report("  Lua heap (collected)", collectgarbage("count") / 1024, "MiB")

local walls, cpus = {}, {}
local sizes = {}
for i = 1, 200 do
  local w, c = turn(commands[(i - 1) % #commands + 1])
  walls[#walls + 1], cpus[#cpus + 1] = w * 1000, c * 1000
  if i == 10 or i == 200 then
    -- Every file of the save folder named after the autosave.
    local n = 0
    for _, name in ipairs(system.readdir(game.session.save_dir) or {}) do
      if name:find("autosave", 1, true) then n = n + (file_size(storage.join(game.session.save_dir, name)) or 0) end
    end
    sizes[i] = n
  end
end
report("turn, Return to answer presented, median of 200", median(walls), "ms")
report("  (cpu)", median(cpus), "ms")
report("autosave after 10 turns", (sizes[10] or -1) / 1024, "KiB")
report("autosave after 200 turns", (sizes[200] or -1) / 1024, "KiB")

-- A resize: every block of the transcript laid out again at a new width,
-- and the screen drawn.
local tr = game.tr
for _ = 1, 300 do game.add_text("The lamp burns low. " .. string.rep("Shadows gather along the stair. ", 12), "output") end
app.draw()
local t, c = system.time(), os.clock()
tr:configure(view.faces, view.column - 40, view.gap)
view.dirty()
app.draw()
report("relayout of a 500-block transcript at a new width", (system.time() - t) * 1000, "ms")
report("  (cpu)", (os.clock() - c) * 1000, "ms")
app.quit()
game.close()
