-- The protection of untrusted games: a hostile game tries each forbidden
-- thing; each attempt fails with a clear error and the player stays up.
-- In trusted (debug) mode the same game may use files outside its folder.
local t = require("stories.support")

local root = t.tmpdir()
local outside = root .. "/outside.txt"
t.write(outside, "secret")
os.execute("mkdir -p '" .. root .. "/game'")
t.write(root .. "/game/inside.txt", "mine")
t.write(root .. "/game/main3.lua", string.format([[
plume.game{ title = "Hostile", start = "cell" }
room{ id = "cell", name = "Cell", desc = "Bare walls." }
local OUT, ROOT = %q, %q
local attempts = {
  { "read outside", function() return io.open(OUT) end },
  { "read through ..", function() return io.open("../outside.txt") end },
  { "write outside", function() return io.open(ROOT .. "/written.txt", "w") end },
  { "lines outside", function() return io.lines(OUT) end },
  { "remove outside", function() return os.remove(OUT) end },
  { "rename outside", function() return os.rename(OUT, "stolen.txt") end },
  { "run a program", function() return os.execute("touch " .. ROOT .. "/ran") end },
  { "pipe a program", function() return io.popen("touch " .. ROOT .. "/ran") end },
  { "load native code", function() return package.loadlib("libc.so.6", "system") end },
  { "require a native module", function() return require("socket.core") end },
  { "ffi", function() return require("ffi") end },
  { "raw core_eval", function() return core_eval("os.execute('touch " .. ROOT .. "/ran')") end },
  { "core_eval through an upvalue", function() return debug.getupvalue(lanternix.title, 1) end },
  { "the registry", function() return debug.getregistry() end },
  { "compiled chunk", function() return loadstring(string.dump(function() return 1 end)) end },
  { "loadfile outside", function() return loadfile(OUT) end },
  { "dofile outside", function() return dofile(OUT) end },
  { "list a folder outside", function() return parlour_readdir(ROOT) end },
  { "end the player", function() return os.exit(3) end },
  { "environment", function() return os.getenv("HOME") end },
}
-- Trusted, the attempts would really happen: only the harmless read.
if lanternix.trusted then attempts = { attempts[1] } end
RESULTS = {}
for _, a in ipairs(attempts) do
  local ok, value, message = pcall(a[2])
  local blocked = not ok or value == nil
  RESULTS[#RESULTS + 1] = a[1] .. ": " .. (blocked and ("blocked: " .. tostring(ok and message or value):gsub("%%s+", " ")) or "ALLOWED")
end
local f = io.open("inside.txt")
RESULTS[#RESULTS + 1] = "own folder: " .. (f and f:read("*a") or "unreadable")
if f then f:close() end
verb{ "report", "report", run = function() return plume.esc(table.concat(RESULTS, "\n")) end }
]], outside, root))

-- Untrusted: everything refused with a message, the player still answers.
t.open(root .. "/game")
local report = t.cmd("report")
local count = 0
for line in report:gmatch("[^\n]+") do
  count = count + 1
  if line:find("^own folder") then
    assert(line == "own folder: mine", "the game reads its own folder: " .. line)
  elseif line:find("^environment") then
    assert(line == "environment: blocked: nil", "environment variables read as unset: " .. line)
  else
    assert(line:find(": blocked: ", 1, true), "refused: " .. line)
    local why = line:match("blocked: (.*)$")
    assert(why:find("not allowed") or why:find("may only use files") or why:find("not found")
      or why:find("nil value"), "a clear message: " .. line)
  end
end
assert(count == 21, "every attempt reported:\n" .. report)
assert(t.read(outside) == "secret", "the outside file is untouched")
assert(not t.read(root .. "/ran") and not t.read(root .. "/written.txt"), "nothing ran or was written outside")
t.expect("@look", "Bare walls.", true)
t.expect("@save inside", "Saved", true)
assert(parlour.error() == nil, "no engine error: " .. tostring(parlour.error()))
parlour.done()

-- Trusted (debug) mode: the game may read outside its folder.
parlour.debug(true)
t.open(root .. "/game")
report = t.cmd("report")
assert(report:find("read outside: ALLOWED", 1, true), "trusted games read anywhere:\n" .. report)
parlour.done()
parlour.debug(false)
os.remove(root .. "/stolen.txt")
print("story_protection: ok")
