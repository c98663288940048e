-- A game's finalizers run whenever the engine state collects garbage, also
-- while the engine itself pushes a command or collects after a failed
-- one. Whatever they do there (raise, or try to stop or replace the game
-- through core_eval) must neither end the player nor close the state
-- under the running command.
--
-- The cases run in a second player: an error that escaped the engine state
-- once unwound into the host and ended the player quietly with status 0,
-- so the parent checks that the child got to its last line.

if select(1, ...) ~= "child" then
  local script = debug.getinfo(1, "S").source:sub(2)
  local pipe = assert(io.popen("'" .. EXEFILE .. "' '" .. script .. "' child 2>/dev/null"))
  local out = pipe:read("*a")
  pipe:close()
  assert(out:find("finalizers: all cases done\n"), "the child player did not finish:\n" .. out)
  print("engine_finalizers: ok")
  return
end

local support = require("support")
local root = support.tmpdir()
support.write(root .. "/main3.lua", "game = {}\nfunction game:ini() end\n")

local finalizers = {
  "error('finalizer fails')",
  "FIN = { core_eval('parlour.done()') }",
  "FIN = { core_eval(\"parlour.init('" .. root .. "')\") }",
  "error(42)",
}

-- Only a trusted game can give a userdata a finalizer (no time budget
-- reaches finalizers, so other games get no newproxy).
parlour.debug(true)
for _, body in ipairs(finalizers) do
  assert(parlour.init(root) == true, tostring(parlour.error()))
  -- Pause 0: the collector works at every allocation, so finalizers run
  -- at the engine's own allocations too, not only inside the game's code.
  local ok, text = parlour.cmd([[
collectgarbage("setpause", 0)
for i = 1, 50 do
  local p = newproxy(true)
  getmetatable(p).__gc = function() ]] .. body .. [[ end
end
return "armed"]])
  assert(ok and text == "armed", body .. ": " .. tostring(text))
  for i = 1, 20 do
    -- A failing command: the engine collects fully before it reports.
    parlour.cmd("error('command fails')")
    ok, text = parlour.cmd("return " .. i)
    assert(ok and text == tostring(i), body .. ": the game did not go on: " .. tostring(text))
  end
  ok, text = parlour.cmd("collectgarbage() return FIN and tostring(FIN[1]) .. ':' .. tostring(FIN[2]) or 'none'")
  assert(ok, body)
  if body:find("core_eval") then
    assert(text:find("^false:.*not allowed while the game is running a script"), body .. ": " .. text)
  end
  parlour.done()
end
assert(LANTERNIX_RUNS == #finalizers, "a finalizer opened another game: " .. tostring(LANTERNIX_RUNS))

support.remove_tree(root)
print("finalizers: all cases done")
