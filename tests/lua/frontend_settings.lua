-- Settings files: round trip, bad values and hostile files fall back to
-- defaults (the data format itself: shared_plaindata.lua).
local settings = require("settings")
local storage = require("storage")

local dir = os.tmpname()
os.remove(dir)
local path = dir .. "-settings.lua"

-- Round trip of every kind of value.
local s = settings.defaults()
s.theme, s.font, s.font_size, s.column, s.speech, s.scale = "sepia", "mono", 24, 55, true, 1.25
assert(settings.save(s, path))
local back = settings.load(path)
for _, spec in ipairs(settings.schema) do
  assert(back[spec.key] == s[spec.key], "round trip of " .. spec.key)
end

-- Files of unknown origin: bad values use the defaults, the rest counts;
-- code that reaches for globals or loops is refused as a whole.
local d = settings.defaults()
local hostile = {
  { "return { theme = 'dark', font_size = 'huge', column = 1000, bogus = 1 }", { theme = "dark", font_size = d.font_size, column = d.column } },
  { "return { scale = 1.3 }", { scale = "auto" } },
  { "return { scale = 0 }", { scale = "auto" } },
  { "return { scale = 2 }", { scale = 2 } },
  { "return { theme = os.exit() }", { theme = d.theme } },
  { "while true do end", { theme = d.theme } },
  { "return setmetatable({}, {})", { theme = d.theme } },
  { "return { theme = function() end }", { theme = d.theme } },
  { "\27LJ binary", { theme = d.theme } },
  { "not lua at all {", { theme = d.theme } },
}
for _, c in ipairs(hostile) do
  assert(storage.write_file(path, c[1]))
  local got = settings.load(path)
  for k, v in pairs(c[2]) do
    assert(got[k] == v, ("%q: %s is %s"):format(c[1], k, tostring(got[k])))
  end
end
assert(settings.load(path .. ".missing").theme == d.theme)
os.remove(path)

-- Stepping values: choices wrap, numbers stop at their limits.
local t = settings.defaults()
t.theme = "auto"
assert(settings.step(t, "theme", 1) == "light")
assert(settings.step(t, "theme", -1) == "auto")
t.font_size = 47
settings.step(t, "font_size", 1) settings.step(t, "font_size", 1)
assert(t.font_size == 48)
assert(settings.step(t, "speech", 1) == true)

-- Game keys: safe folder names, distinct for same-named games elsewhere.
local k1, k2 = storage.game_key("/a/My Game.gpk"), storage.game_key("/b/My Game.gpk")
assert(k1 ~= k2 and k1:match("^My_Game%-%x+$"), k1)
