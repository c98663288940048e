-- core_eval: game scripts run Lua text in the host state and get its
-- results converted; texts that call the parlour module again while a
-- command runs. The test library runs each command as Lua text.

local t = require("support")
local root = t.tmpdir()
t.write(root .. "/main3.lua", [[
game = {}
function game:ini() end
-- Every value with its type, so that a test sees what crossed over.
function show(...)
  local t = {}
  for i = 1, select("#", ...) do
    local v = select(i, ...)
    t[#t + 1] = type(v) .. ":" .. tostring(v)
  end
  return table.concat(t, " ")
end
]])
assert(parlour.init(root) == true, tostring(parlour.error()))

local function show(lua)
  local ok, text = parlour.cmd("return show(" .. lua .. ")")
  assert(ok, lua .. " was not accepted")
  return text
end

-- Conversions, errors and the number of results.
local cases = {
  { [[core_eval("return 1, '2', true, {}, 'x'")]], "boolean:true number:1 number:2 boolean:true nil:nil string:x" },
  -- Strings cross whole; the answer then shows the zero byte as U+FFFD.
  { [[core_eval("return 'a\\0b', ' 0x10 ', print, false")]], "boolean:true string:a\239\191\189b number:16 nil:nil boolean:false" },
  { [[core_eval("return")]], "boolean:true" },
  { [[core_eval()]], "" },
  { [[core_eval(nil)]], "" },
  { [[core_eval("return +")]], [[boolean:false string:[string "return +"]:1: unexpected symbol near '+']] },
  { [[core_eval("error('bad')")]], [[boolean:false string:[string "error('bad')"]:1: bad]] },
  { [[core_eval("error(42, 0)")]], "boolean:false string:42" },
  { [[core_eval("error({})")]], "boolean:false string:(error object is not a string)" },
  { [[core_eval("error()")]], "boolean:true nil:nil" },
  { [[core_eval("return ...")]], "boolean:true" },
}
for _, case in ipairs(cases) do
  local got = show(case[1])
  assert(got == case[2], case[1] .. ": got " .. got)
end
parlour.error("")
assert(show("core_eval({})") == "" and parlour.error():find("string expected"), "a table is no text")

-- The text runs in the host state, whose globals it sees and sets.
HOST_VALUE = 7
assert(show([[core_eval("HOST_SET = HOST_VALUE * 2 return HOST_SET")]]) == "boolean:true number:14")
assert(HOST_SET == 14)

-- A command made from inside a command answers with its own text and
-- status; the outer command keeps its own.
local ok, text = parlour.cmd([[
local before = "outer"
local _, accepted, inner = core_eval("return parlour.cmd([=[return 'inner', false]=])")
return before .. ":" .. tostring(accepted) .. ":" .. inner, true]])
assert(ok == true and text == "outer:false:inner", tostring(text))
ok, text = parlour.cmd([[return show(core_eval([=[return parlour.cmd([==[return core_eval('return 3') and 'deep']==])]=]))]])
assert(text == "boolean:true boolean:true string:deep", text)

-- The other functions work nested too.
parlour.cmd([[core_eval("parlour.debug(true)")]])
assert(select(2, parlour.cmd("return tostring(DEBUG)")) == "true")
parlour.debug(false)
parlour.error("")
assert(show([[core_eval("return parlour.error('nested')")]]) == "boolean:true nil:nil" and parlour.error() == "nested")
parlour.error("")

-- Stopping or replacing the game from inside it is refused, and the game
-- goes on.
for _, call in ipairs({ "parlour.done()", "parlour.init('" .. root .. "')" }) do
  local got = show(string.format("core_eval(%q)", call))
  assert(got:find("^boolean:false string:.*not allowed while the game is running a script"), got)
  ok, text = parlour.cmd("return 'alive'")
  assert(ok and text == "alive", call .. " left the engine unusable")
end
assert(LANTERNIX_RUNS == 1, "no second game was opened")

parlour.done()
t.remove_tree(root)
print("bridge_core_eval: ok")
