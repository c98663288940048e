-- Soak run, played by lanternix-soak: games opened and closed, commands
-- (nested ones and refused stops and opens among them), window resizes
-- with drawing through stale window canvases, and speech. Each phase prints
-- its figures: memory (resident set and Lua heap), open descriptors, child
-- processes and zombies, at its start and end. A phase fails when a figure
-- does not come back: descriptors or zombies left over, the working folder
-- not restored, or memory that keeps growing after a warm-up.
--
-- Arguments: counts of games, commands, resizes and speeches.
local games_count, commands_count, resizes_count, speaks_count = ...
games_count = games_count or 1000
commands_count = commands_count or 10000
resizes_count = resizes_count or 1000
speaks_count = speaks_count or 1000

local failures = 0
local function check(ok, what)
  if not ok then
    failures = failures + 1
    print("FAILED: " .. what)
  end
end

local function figures()
  collectgarbage()
  collectgarbage()
  local s = soak.stats()
  s.lua_kb = collectgarbage("count")
  return s
end

local function report(phase, count, start, stop, seconds)
  print(string.format("%-9s %6d  %6.1f s  rss %7d -> %7d kB  lua %7.0f -> %7.0f kB  fds %3d -> %3d" ..
    "  children %d  zombies %d", phase, count, seconds, start.rss_kb, stop.rss_kb, start.lua_kb,
    stop.lua_kb, start.fds, stop.fds, stop.children, stop.zombies))
end

-- Memory may settle during the first tenth of a phase (caches, the
-- allocator's pools); after that it must stay flat. The allowance covers
-- allocator noise, not growth per iteration.
local function flat(phase, warm, stop, allowance_kb)
  check(stop.lua_kb - warm.lua_kb < 256, phase .. ": the Lua heap grew by " ..
    math.floor(stop.lua_kb - warm.lua_kb) .. " kB")
  if not soak.sanitized then
    check(stop.rss_kb - warm.rss_kb < allowance_kb, phase .. ": resident memory grew by " ..
      (stop.rss_kb - warm.rss_kb) .. " kB")
  end
end

local function run_phase(phase, count, body, allowance_kb)
  local start = figures()
  local warm = start
  local t0 = system.time()
  for i = 1, count do
    body(i)
    if i == math.ceil(count / 10) then warm = figures() end
  end
  local stop = figures()
  report(phase, count, start, stop, system.time() - t0)
  check(stop.fds == start.fds, phase .. ": descriptors left open: " .. start.fds .. " -> " .. stop.fds)
  check(stop.zombies == 0, phase .. ": zombies left: " .. stop.zombies)
  flat(phase, warm, stop, allowance_kb)
end

-- Scratch games: a folder game and the same game packed into one file.
local root = os.tmpname()
os.remove(root)
assert(os.execute("mkdir -p '" .. root .. "/game'") == 0)
local f = assert(io.open(root .. "/game/main3.lua", "wb"))
f:write("game = {}\nfunction game:ini() end\nCOUNT = 0\n")
f:close()
assert(soak.pack(root .. "/game.gpk", root .. "/game"))
local home = soak.cwd()

print(string.format("soak: %d games, %d commands, %d resizes, %d speeches%s", games_count,
  commands_count, resizes_count, speaks_count, soak.sanitized and " (sanitized build)" or ""))

-- 1. Games opened and closed, a folder and an archive in turn.
run_phase("games", games_count, function(i)
  local path = i % 2 == 0 and root .. "/game" or root .. "/game.gpk"
  local ok, err = parlour.init(path)
  check(ok == true, "game " .. i .. " did not open: " .. tostring(err))
  local accepted, text = parlour.cmd("return 'turn " .. i .. "'")
  check(accepted and text == "turn " .. i, "game " .. i .. " did not answer")
  parlour.done()
  check(soak.cwd() == home, "game " .. i .. ": working folder not restored")
end, 4096)

-- 2. Commands, with nested commands and refused stops and opens.
assert(parlour.init(root .. "/game") == true)
-- Each command with the text its answer must match.
local commands = {
  { "COUNT = COUNT + 1 return 'n' .. COUNT", "^n%d+$" },
  { "error('failing command')", "^$" },
  { "local ok, accepted, text = core_eval('return parlour.cmd(\"return 7\")')" ..
    " return tostring(ok and accepted) .. ':' .. text", "^true:7$" },
  { "local ok, msg = core_eval('parlour.done()') return tostring(ok) .. ':' .. msg",
    "^false:.*not allowed while the game is running a script" },
  { "local ok, msg = core_eval(\"parlour.init('" .. root .. "/game')\") return tostring(ok) .. ':' .. msg",
    "^false:.*not allowed while the game is running a script" },
  { "return string.rep('x', 1000), false", "^" .. string.rep("x", 1000) .. "$" },
  { "core_eval('parlour.debug(' .. tostring(COUNT % 3 == 0) .. ')') return 1", "^1$" },
}
run_phase("commands", commands_count, function(i)
  local command = commands[i % #commands + 1]
  local _, text = parlour.cmd(command[1])
  check(text:find(command[2]), "command " .. i .. " answered " .. text:sub(1, 80))
end, 4096)
check(select(2, parlour.cmd("return 'still ' .. API")) == "still plume3", "the game did not go on")
parlour.done()
parlour.debug(false)
check(soak.cwd() == home, "commands: working folder not restored")

-- 3. Resizes, each followed by drawing through the window canvas made
-- before it (stale: it must draw and read nothing) and a fresh one.
run_phase("resizes", resizes_count, function(i)
  local old = gfx.win()
  soak.resize(300 + i % 7 * 20, 200 + i % 5 * 20)
  local resized = false
  for _ = 1, 50 do
    local event = system.poll()
    if event == "resized" then resized = true end
    if event == nil then break end
  end
  check(resized, "resize " .. i .. " gave no resized event")
  old:clear({ 1, 2, 3 })
  old:clear(0, 0, 5000, 5000, { 4, 5, 6, 7 })
  old:pixel(1, 1, { 9, 9, 9, 128 })
  old:fill(0, 0, 10, 10, { 1, 1, 1 })
  old:line(0, 0, 2000, 2000)
  old:copy(gfx.new(4, 4))
  gfx.new(4, 4):copy(old)
  gfx.new(4, 4):blend(old)
  check(old:val(0, 0) == nil, "resize " .. i .. ": a stale canvas read pixels")
  local new = gfx.win()
  new:clear({ 10, 20, 30 })
  gfx.flip()
  gfx.flip(5, 5, 10, 10)
  local w, h = new:size()
  check(w == 300 + i % 7 * 20 and h == 200 + i % 5 * 20, "resize " .. i .. ": window canvas of another size")
end, 8192)

-- 4. Speech: every call starts a process; the polls reap them all. The
-- speech program here is a stand-in that ends at once.
local bin = root .. "/bin"
assert(os.execute("mkdir -p '" .. bin .. "'") == 0)
f = assert(io.open(bin .. "/spd-say", "wb"))
f:write("#!/bin/sh\nexit 0\n")
f:close()
assert(os.execute("chmod +x '" .. bin .. "/spd-say'") == 0)
-- The speech program is looked up through PATH by the child process.
soak.prepend_path(bin)
run_phase("speech", speaks_count, function(i)
  system.speak(i % 10 == 0 and "" or "line " .. i)
  if i % 50 == 0 then system.poll() end
  if i == speaks_count then
    -- Wait for the last ones to end, then one poll reaps them.
    local deadline = system.time() + 10
    repeat
      system.sleep(0.01)
      system.poll()
    until soak.stats().children == 0 or system.time() > deadline
  end
end, 4096)

os.execute("rm -rf '" .. root .. "'")
if failures > 0 then error(failures .. " soak check(s) failed", 0) end
print("soak: all checks passed")
