-- The protection of untrusted games: a hostile game tries each forbidden
-- thing; each attempt fails with a clear error and the player stays up.
-- In trusted (debug) mode the same game may use files outside its folder.
local t = require("stories.support")

local root = t.tmpdir()
local saves = t.tmpdir()
local outside = root .. "/outside.txt"
t.write(outside, "secret")
os.execute("mkdir -p '" .. root .. "/game'")
t.write(root .. "/game/inside.txt", "mine")
t.write(root .. "/game/main3.lua", string.format([[
plume.game{ title = "Hostile", start = "cell" }
room{ id = "cell", name = "Cell", desc = "Bare walls." }
local OUT, ROOT, SAVES = %q, %q, %q
local GAME = parlour_gamepath()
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

-- Inside its folders the guarded functions work as the standard ones.
local uses = {
  { "write and read", function()
    local w = assert(io.open("notes/new.txt", "w")) w:write("a\n", 2, "\n") w:close()
    local a = assert(io.open("notes/new.txt", "a+")) a:write("c\n") a:close()
    local got = {}
    for line in io.lines("notes/new.txt") do got[#got + 1] = line end
    return table.concat(got, ",") end, "a,2,c" },
  { "default files", function()
    io.output("notes/out.txt") io.write("via output") io.close() io.output(io.stderr)
    io.input("notes/out.txt") local text = io.read("*a") io.close() io.input(io.stdin)
    return text end, "via output" },
  { "rename and remove", function()
    assert(os.rename("notes/out.txt", "notes/moved.txt"))
    assert(os.remove("notes/moved.txt"))
    return tostring(io.open("notes/moved.txt")) .. " " .. tostring((os.remove("notes/moved.txt"))) end, "nil nil" },
  { "require and loadfile", function()
    local helper = require("helper")
    local chunk = assert(loadfile("helper.lua", "t", { answer = 41 }))
    return helper.name .. " " .. chunk().sum end, "helper 42" },
  { "dofile and a folder listing", function()
    local names = {}
    for name in parlour_readdir("notes") do if name:sub(1, 1) ~= "." then names[#names + 1] = name end end
    return dofile("helper.lua").name .. " " .. table.concat(names, ",") end, "helper new.txt" },
  { "realpath inside", function() return parlour_realpath("notes/../inside.txt") == GAME .. "/inside.txt" end, true },
  { "the save folder", function()
    local w = assert(io.open(SAVES .. "/mine.txt", "w")) w:write("kept") w:close()
    return io.open(SAVES .. "/mine.txt"):read("*a") end, "kept" },
}
verb{ "use", "use", run = function()
  local lines = {}
  for _, u in ipairs(uses) do
    local ok, value = pcall(u[2])
    lines[#lines + 1] = u[1] .. ": " .. ((ok and value == u[3]) and "ok" or ("WRONG " .. tostring(value)))
  end
  return plume.esc(table.concat(lines, "\n"))
end }
]], outside, root, saves))
os.execute("mkdir -p '" .. root .. "/game/notes'")
t.write(root .. "/game/helper.lua", "return { name = 'helper', sum = (answer or 0) + 1 }")

-- Untrusted: everything refused with a message, the player still answers.
t.open(root .. "/game", saves)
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
for line in t.cmd("use"):gmatch("[^\n]+") do assert(line:find(": ok$"), "works inside the folders: " .. line) end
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
