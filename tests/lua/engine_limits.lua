-- Hostile games that hang the player or overflow its C stack: each one
-- must end within its time budget with a clear message, and the player
-- must answer the next command. Every case runs in a child player that is
-- killed after a generous minute; a case that had to be killed, crashed
-- or gave the wrong message fails.
--
-- A case is { name, chunk, message }: the chunk runs as a command (the
-- test library runs commands as Lua text) or, for kind "start", as the
-- game's main script. The time budget is a second for the cases that must
-- run out of time and half a minute for the others, so that a loaded
-- machine does not end them by time instead.

local cases = {
  { "endless loop", "while true do end", "took too long to answer" },
  { "loop that catches its own errors",
    "while true do pcall(function() while true do end end) end", "took too long to answer" },
  { "error handler that loops", "xpcall(error, function() while true do end end)", "took too long to answer" },
  { "loop in a coroutine", "coroutine.wrap(function() while true do end end)()", "took too long to answer" },
  { "__tostring calling tostring",
    "return tostring(setmetatable({}, { __tostring = function(s) return tostring(s) end }))",
    "took too long to answer" },
  { "__tostring through print",
    "print(setmetatable({}, { __tostring = function(s) return tostring(s) end }))", "took too long to answer" },
  { "loop after turning the compiler on", "jit.on() local n = 0 while true do n = n + 1 end",
    "took too long to answer" },
  { "backtracking pattern", "return (('a'):rep(40):match(('a*'):rep(40) .. 'b'))", "backtracks too much" },
  { "gsub callback recursion", "local function f(s) return (s:gsub('.', f)) end f('ab')", "C stack overflow" },
  { "coroutine.wrap inside coroutine.wrap", "local function f() return coroutine.wrap(f)() end f()",
    "C stack overflow" },
  { "coroutine.resume inside coroutine.resume",
    "local function f() local ok, e = coroutine.resume(coroutine.create(f)) error(e, 0) end f()",
    "C stack overflow" },
  { "__tostring through string.format",
    "return tostring(setmetatable({}, { __tostring = function(s) return string.format('%s', s) end }))",
    "C stack overflow" },
  { "table.sort comparator recursion",
    "local function f(a, b) table.sort({ 3, 2, 1 }, f) return a < b end f(1, 2)", "C stack overflow" },
  { "__index through gsub",
    "local t t = setmetatable({}, { __index = function(_, k) return (string.gsub('a', 'a', t)) end }) return t.x",
    "C stack overflow" },
  { "string.rep of a huge size", "return #string.rep('x', 2^30)", "more memory than it may" },
  { "string doubling", "local s = 'x' while true do s = s .. s end", "more memory than it may" },
  { "table growth", "local t = {} for i = 1, 1e9 do t[i] = { i } end", "more memory than it may" },
  { "endless loop at start-up", "while true do end", "took too long to answer", kind = "start" },
  { "backtracking pattern at start-up", "local x = ('a'):rep(40):match(('a*'):rep(40) .. 'b')",
    "backtracks too much", kind = "start" },
}

local root = os.tmpname()
os.remove(root)
assert(os.execute("mkdir -p '" .. root .. "/plain'") == 0)

local function write(path, text)
  local f = assert(io.open(path, "wb"))
  f:write(text)
  f:close()
end

local plain_main = "game = {}\nfunction game:ini() end\n"
write(root .. "/plain/main3.lua", plain_main)

-- The child: one case, then one more command.
local function run_case(case)
  local timed = case[3]:find("took too long", 1, true)
  parlour.limits({ time = timed and 1 or 30, memory = 64 * 2^20 })
  local game = root .. "/plain"
  if case.kind == "start" then
    game = root .. "/start"
    assert(os.execute("mkdir -p '" .. game .. "'") == 0)
    write(game .. "/main3.lua", case[2] .. "\n" .. plain_main)
    local ok, err = parlour.init(game)
    assert(not ok, "the game opened")
    assert(tostring(err):find(case[3], 1, true), "wrong message: " .. tostring(err))
    parlour.done()
    game = root .. "/plain"
  end
  assert(parlour.init(game) == true, tostring(parlour.error()))
  if case.kind ~= "start" then
    parlour.error("")
    local _, answer = parlour.cmd(case[2])
    local err = parlour.error("")
    assert(answer == "", "answered " .. answer)
    assert(err and err:find(case[3], 1, true), "wrong message: " .. tostring(err))
  end
  local ok, answer = parlour.cmd("return 'still answering'")
  assert(ok and answer == "still answering", "the next command got: " .. tostring(answer))
  parlour.done()
  print("case done")
end

local mode, index = ...
if mode == "child" then
  run_case(cases[tonumber(index)])
  return
end

local script = debug.getinfo(1, "S").source:sub(2)
local failures = {}
for i, case in ipairs(cases) do
  local out_path = root .. "/out"
  local status = os.execute(string.format("timeout -s KILL 60 '%s' '%s' child %d > '%s' 2>&1",
    EXEFILE, script, i, out_path))
  local f = io.open(out_path, "rb")
  local out = f and f:read("*a") or ""
  if f then f:close() end
  if status ~= 0 or not out:find("case done\n", 1, true) then
    local why = status == 137 * 256 and "had to be killed" or "ended with status " .. tostring(status)
    failures[#failures + 1] = case[1] .. ": " .. why .. "\n" .. out:sub(-600)
  end
end
os.execute("rm -rf '" .. root .. "'")
assert(#failures == 0, #failures .. " case(s) failed:\n" .. table.concat(failures, "\n"))
print("engine_limits: " .. #cases .. " hostile cases ended")
