-- The one plain-data format, as the front end reaches it (storage.lua:
-- settings, per-game state, library index) and as the story kit loads it
-- for saves: values round trip, files written by earlier versions of
-- either side read back, and anything but plain data is refused without
-- being run, however hostile.
local storage = require("storage")
local settings = require("settings")
local library = require("library")

local source = assert(os.getenv("LANTERNIX_SOURCE_DIR"), "LANTERNIX_SOURCE_DIR")
local kit_dir = source .. "/data/plumekit"
local kit = assert(loadfile(kit_dir .. "/kit.lua"))(kit_dir)

local dir = os.tmpname()
os.remove(dir)
assert(storage.mkdir_p(dir))
local path = dir .. "/data.lua"

-- Both sides: a writer and a reader of text.
local sides = {
  { "front end",
    function(v) assert(storage.save_file(path, v)) return storage.read_file(path) end,
    function(text) assert(storage.write_file(path, text)) return storage.load_file(path) end },
  { "kit", kit.plaindata.write, kit.plaindata.read },
}

local function same(a, b)
  if type(a) ~= "table" or type(b) ~= "table" then return a == b or (a ~= a and b ~= b) end
  for k, v in pairs(a) do if not same(v, b[k]) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end

-- Values that must come back as they went in.
local awkward = "quote \" backslash \\ newline \n tab \t cr \r nul \0 bell \7 high \255 é end"
local values = {
  { "strings", { awkward, "", ["key with space"] = awkward, ["a.b"] = "x" } },
  { "numbers", { 0, -3, 2.5, -0.1, 2 ^ 60, 2 ^ 53 + 2, 1e300, 5e-324, math.huge, -math.huge } },
  { "keys", { ["end"] = 1, ["true"] = 2, ["nil"] = 3, _x1 = 4, [-7] = 5, [2.5] = 6, [""] = 7, ["9"] = 8 } },
  { "nesting", { list = { 1, { true, false }, {} }, deep = { a = { b = { c = "é" } } } } },
  { "bare values", "text" }, { "number", 42 }, { "boolean", false }, { "empty", {} },
}
for _, side in ipairs(sides) do
  local name, write, read = side[1], side[2], side[3]
  for _, c in ipairs(values) do
    local back, err = read(assert(write(c[2])))
    assert(same(back, c[2]), name .. ": round trip of " .. c[1] .. ": " .. tostring(err))
  end
  -- What is not data is left out; NaN has no text and reads as 0.
  local back = read(write({ f = print, co = coroutine.create(print), n = 0 / 0, [true] = 1, ok = 1 }))
  assert(same(back, { n = 0, ok = 1 }), name .. ": only data is kept")
end

-- A table that holds itself is refused, not written forever.
local loop = {}
loop.self = loop
local text, err = kit.plaindata.write(loop)
assert(text == nil and err:find("too deep"), "a cycle is refused")
assert(storage.save_file(path, loop) == nil, "a cycle is not saved")

-- Files written by earlier versions: the front end wrote `%q` strings
-- (a newline as a backslash and a line break, NUL as \0) and `%.17g`
-- numbers; the kit's saves begin with a comment.
local earlier = {
  { "return {\n  column = 55,\n  font = \"mono\",\n  speech = true,\n  [\"two words\"] = \"a\\\nb\\0c\\\\\",\n" ..
    "  ratio = 0.10000000000000001,\n  big = 1e+20,\n  small = 1.0000000000000001e-05,\n  [1] = -3,\n}\n",
    { column = 55, font = "mono", speech = true, ["two words"] = "a\nb\0c\\", ratio = 0.1, big = 1e20, small = 1e-5, [1] = -3 } },
  { "-- Lanternix save of The Lighthouse\nreturn {\n  changes = {\n    [\"lamp.lit\"] = true,\n  },\n" ..
    "  lanternix_save = 1,\n  removed = {},\n  turn = 12,\n}\n",
    { changes = { ["lamp.lit"] = true }, lanternix_save = 1, removed = {}, turn = 12 } },
  { "{ 1, 2; x = 'y', ['k'] = -3e2, [4] = true, n = { }, h = 0x10, }", { 1, 2, x = "y", k = -300, [4] = true, n = {}, h = 16 } },
}
for _, side in ipairs(sides) do
  for _, c in ipairs(earlier) do
    local back, err = side[3](c[1])
    assert(same(back, c[2]), side[1] .. ": earlier file " .. c[1]:sub(1, 30) .. ": " .. tostring(err))
  end
end

-- Refused with the line of the fault; nothing runs (the globals stay as
-- they are and no loop holds the reader).
RAN = nil
local refused = {
  "return { a = os.execute('x') }", "return { a = x }", "return { a = 1 + 2 }", "return { a = ('x'):rep(9) }",
  "return { a = function() end }", "return {} os.exit()", "return { a = nil }", "return { a = [[long]] }",
  "return { a = ...}", "while true do end", "RAN = true", "return { a = 'unfinished }", "return setmetatable({}, {})",
  "return {\n  a = 1,\n  b = --[[ c ]] 2 }", "return { [true] = 1 }", "return { [{}] = 1 }", "return { a = '\\300' }",
  "return { a = 1 } { }", "", "return", string.dump(function() return {} end), "not lua at all {",
  string.rep("{", 200) .. string.rep("}", 200),
}
for _, side in ipairs(sides) do
  for _, text in ipairs(refused) do
    local v, err = side[3](text)
    assert(v == nil and err:find("^line %d+:"), side[1] .. ": refused with its line: " .. text .. " -> " .. tostring(err))
  end
  assert(select(2, side[3]("return {\n\n  a = b }")):find("^line 3:"), side[1] .. ": the line is counted")
  assert(side[3]("return '" .. string.rep("x", kit.plaindata.MAX_BYTES) .. "'") == nil, side[1] .. ": too large")
end
assert(RAN == nil, "nothing in a refused file ran")

-- Hostile settings, library index and per-game state: each reader falls
-- back to its defaults.
local hostile = { "while true do end", "return { theme = os.exit() }", "RAN = true return {}", "return { games = loop() }" }
local d = settings.defaults()
for _, text in ipairs(hostile) do
  assert(storage.write_file(path, text))
  assert(settings.load(path).theme == d.theme, "settings: " .. text)
  assert(next(library.load_index(path).games) == nil, "library index: " .. text)
  assert(storage.load_file(path) == nil, "state: " .. text)
end
assert(RAN == nil, "nothing in a hostile file ran")

os.remove(path)
os.remove(dir)
print("shared_plaindata: ok")
