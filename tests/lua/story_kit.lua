-- The shared kit's pure parts, run in the test's own state: state paths,
-- differences written as save data and read back (the data format
-- itself: shared_plaindata.lua; markup: shared_markup.lua).
local t = require("stories.support")
local dir = t.source .. "/data/plumekit"
local state = assert(loadfile(dir .. "/savestate.lua"))(dir)
local plaindata = assert(loadfile(dir .. "/plaindata.lua"))(dir)

-- Paths round trip whatever keys hold.
for _, keys in ipairs({ { "lamp", "lit" }, { "a.b", "#c", "d\\e" }, { "list", 3, "x" }, { "n", 2.5 }, { "" } }) do
  local back = state.path_keys(state.path_text(keys))
  assert(#back == #keys, "path length " .. state.path_text(keys))
  for i = 1, #keys do assert(back[i] == keys[i], "path key " .. i .. " of " .. state.path_text(keys)) end
end

-- Differences, serialised and read back, rebuild the state.
local base = { lamp = { lit = false, loc = "hall", words = { "lamp" } }, ["@vars"] = { n = 1, t = { a = 1 } } }
local cur = state.copy(base)
cur.lamp.lit = true
cur.lamp.words[2] = "lantern"
cur["@vars"].n = nil
cur["@vars"].t.s = "quote \" backslash \\ newline \n nul \0 high \255 end"
cur["@vars"].big = 2 ^ 60
cur["@vars"].frac = -0.1
cur.lamp.fn = function() end
local changes, removed = state.diff(cur, base)
local doc = assert(plaindata.read("return " .. plaindata.write({ changes = changes, removed = removed })))
local rebuilt = state.apply(state.copy(base), doc.changes, doc.removed)
local again, gone = state.diff(rebuilt, state.copy(cur))
assert(next(again) == nil and #gone == 0, "the rebuilt state equals the changed one")
assert(rebuilt.lamp.fn == nil, "functions are not state")

print("story_kit: ok")
