-- Start-up of the player as a new process (run by the player itself: sh
-- scripts/bench.sh startup): from starting the executable to the first
-- frame presented with the library, and with a demo game's text. The
-- benchmark runs copies of the player, each of which opens the screen,
-- presents its first frame and says when; the time is taken on the clock
-- both processes share. Dynamic linking, SDL, the window, LuaJIT, the
-- scripts, the fonts, the library scan and the game's engine are all in it.
-- Every start is a first one (a new home: no settings, nothing to resume).
--
--   startup_bench.lua [RUNS]                  the benchmark
--   startup_bench.lua child WHAT START_TIME   one start (library or game)
local what, start = ...
local source = assert(os.getenv("LANTERNIX_SOURCE_DIR"), "LANTERNIX_SOURCE_DIR names the checkout")

local function median(t)
  table.sort(t)
  local n = #t
  return n % 2 == 1 and t[(n + 1) / 2] or (t[n / 2] + t[n / 2 + 1]) / 2
end

if what == "child" then
  local screen, t0 = select(2, ...), tonumber(select(3, ...))
  local app, game, view = require("app"), require("game"), require("view")
  local core = assert(package.loaded.core, "run by the test core")
  core.engine_query = function(key) return app.engine_query(key) end
  core.engine_service = function(name, text) return app.engine_service(name, text) end
  local args = { "lanternix" }
  if screen == "game" then args[2] = source .. "/data/games/lighthouse" end
  assert(app.init(args), "the player did not start")
  app.pump()
  if screen == "game" then
    assert(app.screen == "game" and game.tr and game.tr:count() > 0, "the game's text is on screen")
  else
    assert(app.screen == "library", "the library is on screen")
  end
  assert(view.frames > 0, "a frame was presented")
  -- Wall milliseconds since the start, CPU milliseconds of this process,
  -- the window's size.
  print(string.format("%.3f %.3f %d %d", (system.time() - t0) * 1000, os.clock() * 1000, view.W, view.H))
  io.stdout:flush()
  game.close()
  os.exit(0, true)
end

local runs = tonumber(what) or 9
local exe = ARGS[1]
local base = os.getenv("HOME") or "/tmp"
local count = 0
-- Each start has a home of its own, as on a first start: no settings, no
-- autosave to resume.
local function start_once(screen)
  count = count + 1
  local home = ("%s/startup-%d-%d"):format(base, count, os.time())
  assert(os.execute(("mkdir -p '%s'"):format(home)) == 0, "a home for the start")
  local env = ("HOME='%s' XDG_CONFIG_HOME='%s/.config' XDG_DATA_HOME='%s/.local/share'"):format(home, home, home)
  local t0 = system.time()
  local p = assert(io.popen(("%s exec '%s' '%s/bench/startup_bench.lua' child %s %.9f"):format(env, exe, source, screen, t0)))
  local out = p:read("*a")
  p:close()
  local wall, cpu, w, h = out:match("([%d.]+) ([%d.]+) (%d+) (%d+)")
  assert(wall, "the child said: " .. out)
  return tonumber(wall), tonumber(cpu), w, h
end

-- The machine's load when the starts began and ended: wall times mean
-- little without it.
local function load_average()
  local f = io.open("/proc/loadavg")
  local l = f and f:read("*l")
  if f then f:close() end
  return l and l:match("^(%S+ %S+ %S+)") or "unknown"
end
print("load average at the start: " .. load_average())

for _, screen in ipairs({ "library", "game" }) do
  local walls, cpus, size = {}, {}, nil
  for i = 1, runs do
    local w, c, ww, wh = start_once(screen)
    walls[i], cpus[i], size = w, c, ww .. " x " .. wh
  end
  local label = screen == "game" and "start to first frame with the game's text" or "start to first frame of the library"
  print(string.format("%-48s %9.1f ms (cpu %.1f), median of %d, window %s",
    label, median(walls), median(cpus), runs, size))
end
print("load average at the end: " .. load_average())
