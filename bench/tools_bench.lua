-- Author tools' benchmark (run by the player itself: sh scripts/bench.sh tools).
-- lanternix --replay of 1,000 commands in the demo game The Last Light,
-- start-up included (commands per second), and a postcard of a 1920 x 1080
-- screen encoded as PNG (pixels:png, in C).

local function clock() return system.time() end
local function report(name, value, unit)
  print(string.format("%-44s %12.3f %s", name, value, unit))
end

-- The player beside this one's folder (build-bench/luabench/.. holds it).
local build = EXEFILE:match("^(.*)/[^/]*/[^/]*$")
local player = build .. "/lanternix"
local game = os.getenv("LANTERNIX_SOURCE_DIR") .. "/data/games/lighthouse"
local list = os.tmpname()
local f = assert(io.open(list, "w"))
local cycle = { "look", "w", "open drawer", "take matches", "close drawer", "e", "examine lighthouse", "wait",
  "inventory", "x path" }
for i = 1, 1000 do f:write(cycle[(i - 1) % #cycle + 1], "\n") end
f:close()

local best = math.huge
for _ = 1, 5 do
  local t0 = clock()
  local p = io.popen(string.format("SDL_VIDEODRIVER=dummy '%s' --replay '%s' '%s'", player, list, game))
  local out = p:read("*a")
  p:close()
  best = math.min(best, clock() - t0)
  assert(select(2, out:gsub("\n> ", "")) == 1000, "every command played")
end
os.remove(list)
report("replay: 1000 commands, whole run (best of 5)", best * 1000, "ms")
report("replay: commands per second", 1000 / best, "/s")

local screen = gfx.new(1920, 1080)
screen:clear({ 0xFB, 0xFA, 0xF7 })
screen:clear(0, 0, 1920, 40, { 0xE9, 0xE6, 0xDF })
-- The goal: under 50 ms, so F10 never stalls the player.
local best_png, data = math.huge, nil
for _ = 1, 5 do
  local t0 = clock()
  data = assert(screen:png())
  best_png = math.min(best_png, clock() - t0)
end
report("postcard: 1920 x 1080 encoded (best of 5, goal 50)", best_png * 1000, "ms")
report("postcard: file size", #data / 1048576, "MiB")
