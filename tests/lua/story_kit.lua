-- The shared kit's pure parts, run in the test's own state: state paths,
-- differences written as save data and read back, and markup reading
-- (the data format itself: shared_plaindata.lua).
local t = require("stories.support")
local dir = t.source .. "/data/plumekit"
local state = assert(loadfile(dir .. "/savestate.lua"))(dir)
local plaindata = assert(loadfile(dir .. "/plaindata.lua"))(dir)
local markup = t.markup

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

-- Markup read back as plain text, with its links.
local cases = {
  { "{b:bold {i:both} now} {{x}}", "bold both now {x}", {} },
  { "{b:x}}}", "x}", {} },   -- "}}" is always a literal brace
  { "go {a:north} or {a:take red key|the {i:red} key}", "go north or the red key", { "north", "take red key" } },
  { "{img:pics/map.png|a map} {h:Title}", "a map Title", {} },
  { markup.link("say {hi}|x", "it"), "it", { "say hix" } },
  { "{unclosed", "{unclosed", {} },
}
for _, c in ipairs(cases) do
  local text, links = markup.plain(c[1])
  assert(text == c[2], "plain of " .. c[1] .. ": " .. text)
  assert(#links == #c[3], "links of " .. c[1])
  for i, l in ipairs(c[3]) do assert(links[i] == l, "link " .. i .. " of " .. c[1] .. ": " .. tostring(links[i])) end
end
assert(markup.esc("a{b}c") == "a{{b}}c" and markup.plain(markup.esc("{x}")) == "{x}", "escaping round trips")
print("story_kit: ok")
