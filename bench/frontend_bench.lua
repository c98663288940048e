-- Front-end benchmark (run by the player itself: sh scripts/bench.sh frontend).
-- A 1920 x 1080 screen of wrapped text laid out and drawn cold and warm, one
-- keystroke's redraw, scrolling through 10,000 paragraphs (frames per
-- second) and the Lua memory before and after it.
local app = require("app")
local transcript = require("transcript")
local typeface = require("typeface")
local editline = require("editline")

local W, H = 1920, 1080
local words = {}
for w in ([[the lantern swung slowly above a narrow door of weathered oak and somewhere
beyond it water dripped onto stone {i:patiently} as if counting the hours of a night
that would not end; you remember {b:the keeper} saying that nobody had climbed the
stair since the storm, but fresh mud marks every {a:examine step|step} and the rail
is warm under your hand]]):gmatch("%S+") do words[#words + 1] = w end

local seed = 7
local function rnd(n) seed = (seed * 1103515245 + 12345) % 2147483648 return seed % n + 1 end
local function paragraph()
  local t = {}
  for i = 1, 25 + rnd(60) do t[i] = words[rnd(#words)] end
  return table.concat(t, " "):gsub("{[^}]*$", "") .. "."
end

-- Wall time, and the process's CPU time beside it: on a shared machine
-- wall time grows by the waits for a core, CPU time much less.
-- A time is a pair {wall, cpu} in seconds.
local function clock() return { system.time(), os.clock() } end
local function since(t0)
  local t = clock()
  return { t[1] - t0[1], t[2] - t0[2] }
end
local function report(name, value, unit)
  print(string.format("%-44s %12.3f %s", name, value, unit))
end
-- A time per repetition, in the unit (scale: 1000 for ms, 1e6 for us).
local function report_time(name, t, n, scale, unit)
  print(string.format("%-44s %12.3f %s (cpu %.3f)", name, t[1] * scale / n, unit, t[2] * scale / n))
end

local function fill(tr, n)
  for _ = 1, n do tr:add(paragraph(), "output") end
end

local colours = require("themes").get("light")
local canvas = gfx.new(W, H)
local column = 0
local faces

local function fresh_fonts()
  typeface.forget({})
  collectgarbage()
  faces = typeface.set("serif", 18)
  local f = faces:get(0)
  column = math.floor(f:width("abcdefghijklmnopqrstuvwxyz") / 26 * 70)
end

-- Full screen, cold (new fonts: empty glyph caches, nothing laid out) and
-- warm (everything cached: only the copy onto the screen).
fresh_fonts()
local tr = transcript.new()
fill(tr, 200)
tr:configure(faces, column, 10)
local t0 = clock()
tr:draw(canvas, 0, 0, W, H, colours)
report_time("full screen, cold (layout + glyphs + draw)", since(t0), 1, 1000, "ms")
tr:configure(faces, column + 1, 10)
t0 = clock()
tr:draw(canvas, 0, 0, W, H, colours)
report_time("full screen, new layout (glyphs cached)", since(t0), 1, 1000, "ms")
local n = 50
t0 = clock()
for _ = 1, n do tr:draw(canvas, 0, 0, W, H, colours) end
report_time("full screen, warm", since(t0), n, 1000, "ms")

-- Cold again as in a running player after a change of font size: new
-- fonts (empty glyph caches), the same paragraphs laid out and every line
-- drawn anew, in memory the process has had before (the first screen's
-- lines are collected). The first cold screen above also pays for memory
-- the process touches for the first time.
tr = nil
fresh_fonts()
seed = 7
tr = transcript.new()
fill(tr, 200)
tr:configure(faces, column, 10)
t0 = clock()
tr:draw(canvas, 0, 0, W, H, colours)
report_time("full screen, cold, in a running player", since(t0), 1, 1000, "ms")

-- One keystroke through the player's own redraw (only the input line).
-- The game screen is set up by hand on the benchmark's canvas.
local view, game = require("view"), require("game")
assert(app.init({ "lanternix" }))
view.win, view.W, view.H = canvas, 0, 0
app.screen, game.tr, game.edit = "game", tr, editline.new()
view.dirty()
app.draw()
game.edit:set("open the weathered oak door with the brass ke")
n = 500
t0 = clock()
for i = 1, n do
  game.edit:insert(i % 2 == 0 and "y" or "")
  game.edit:key("backspace")
  view.dirty("input")
  app.draw()
end
report_time("one keystroke's redraw", since(t0), n, 1e6, "us")

-- Scrolling a transcript of 10,000 paragraphs, three lines per frame,
-- as the wheel does, from the end back through 3,000 frames.
local big = transcript.new()
fill(big, 10000)
big:configure(faces, column, 10)
collectgarbage()
collectgarbage()
local mem0 = collectgarbage("count")
big:draw(canvas, 0, 0, W, H, colours)
local step = faces:get(0).height * 3
report("Lua memory, 10,000 paragraphs, at the end", mem0 / 1024, "MiB")
local frames, dt = 0, { 0, 0 }
for _, upto in ipairs({ 1500, 3000 }) do
  t0 = clock()
  while frames < upto do
    big:scroll(-step)
    big:draw(canvas, 0, 0, W, H, colours)
    frames = frames + 1
  end
  local t = since(t0)
  dt = { dt[1] + t[1], dt[2] + t[2] }
  collectgarbage()
  collectgarbage()
  report(("Lua memory after %d frames, collected"):format(upto), collectgarbage("count") / 1024, "MiB")
end
print(string.format("%-44s %12.3f frames/s (cpu %.3f)", "scrolling 10,000 paragraphs", frames / dt[1], frames / dt[2]))
