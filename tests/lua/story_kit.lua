-- The shared kit's pure parts, run in the test's own state: state paths,
-- the plain-data reader that never runs a save file, and markup reading.
local t = require("stories.support")
local dir = t.source .. "/data/plumekit"
local state = assert(loadfile(dir .. "/savestate.lua"))(dir)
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
local doc = assert(state.parse("return " .. state.serialise({ changes = changes, removed = removed })))
local rebuilt = state.apply(state.copy(base), doc.changes, doc.removed)
local again, gone = state.diff(rebuilt, state.copy(cur))
assert(next(again) == nil and #gone == 0, "the rebuilt state equals the changed one")
assert(rebuilt.lamp.fn == nil, "functions are not state")

-- The reader accepts plain data only: calls, names, operators, methods,
-- functions and compiled chunks are refused.
local plain = { "{}", "return { 1, 2, x = 'y', ['k'] = -3e2, [4] = true, n = { } }", "-- c\n{ a = 0x10; }" }
for _, text in ipairs(plain) do assert(state.parse(text), "plain data: " .. text) end
local code = {
  "return { a = os.execute('x') }", "return { a = x }", "return { a = 1 + 2 }", "return { a = ('x'):rep(9) }",
  "return { a = function() end }", "return {} os.exit()", "return { a = nil }", "return { a = [[long]] }",
  "return { a = ...}", string.dump(function() return {} end), "while true do end", "return { a = 'unfinished }",
}
for _, text in ipairs(code) do
  local v, err = state.parse(text)
  assert(v == nil and err:find("^line %d+:"), "refused with its line: " .. text .. " -> " .. tostring(err))
end
local deep = string.rep("{", 200) .. string.rep("}", 200)
assert(state.parse(deep) == nil, "nesting is bounded")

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
