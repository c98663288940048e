-- The player's settings: defaults, the choices each one allows, and the
-- file $XDG_CONFIG_HOME/lanternix/settings.lua (plain data read back in an
-- empty environment; an unknown key or a bad value falls back to the
-- default, the rest of the file still counts).
local storage = require("storage")

local settings = {}

-- Every setting, in the order the settings menu shows them.
settings.schema = {
  { key = "theme", label = "Theme", default = "light", choices = { "light", "dark", "sepia", "auto" },
    names = { light = "Light", dark = "Dark", sepia = "Sepia", auto = "Dark at night" } },
  { key = "font", label = "Font", default = "serif", choices = { "serif", "sans", "mono" },
    names = { serif = "DejaVu Serif", sans = "DejaVu Sans", mono = "DejaVu Sans Mono" } },
  { key = "font_size", label = "Text size", default = 18, min = 10, max = 48, step = 1 },
  { key = "scale", label = "Display scale", default = "auto", choices = { "auto", 1, 1.25, 1.5, 1.75, 2, 2.5, 3 },
    names = { auto = "Follow the display", [1] = "100%", [1.25] = "125%", [1.5] = "150%", [1.75] = "175%",
      [2] = "200%", [2.5] = "250%", [3] = "300%" } },
  { key = "column", label = "Line length (characters)", default = 70, min = 40, max = 140, step = 5 },
  { key = "line_spacing", label = "Line spacing", default = 1.4, min = 1.0, max = 2.0, step = 0.1,
    format = "%.1f" },
  { key = "typography", label = "Typographic quotes and dashes", default = true, boolean = true },
  { key = "speech", label = "Read answers aloud", default = false, boolean = true },
}

local by_key = {}
for _, s in ipairs(settings.schema) do by_key[s.key] = s end
settings.by_key = by_key

local function valid(spec, v)
  if spec.boolean then return type(v) == "boolean" end
  if spec.choices then
    for _, c in ipairs(spec.choices) do if c == v then return true end end
    return false
  end
  return type(v) == "number" and v == v and v >= spec.min and v <= spec.max
end
settings.valid = valid

function settings.defaults()
  local t = {}
  for _, s in ipairs(settings.schema) do t[s.key] = s.default end
  return t
end

-- Settings from a table of unknown origin: only valid known values are taken.
function settings.from_data(data)
  local t = settings.defaults()
  if type(data) == "table" then
    for _, s in ipairs(settings.schema) do
      if valid(s, data[s.key]) then t[s.key] = data[s.key] end
    end
  end
  return t
end

function settings.path()
  return storage.join(storage.config_dir(), "settings.lua")
end

function settings.load(path)
  return settings.from_data((storage.load_file(path or settings.path())))
end

function settings.save(t, path)
  local data = {}
  for _, s in ipairs(settings.schema) do data[s.key] = t[s.key] end
  return storage.save_file(path or settings.path(), data)
end

-- The next value of a setting in direction dir (+1 or -1), wrapping round
-- for choices and stopping at the ends for numbers.
function settings.step(t, key, dir)
  local s = by_key[key]
  local v = t[key]
  if s.boolean then
    t[key] = not v
  elseif s.choices then
    local i = 1
    for n, c in ipairs(s.choices) do if c == v then i = n end end
    t[key] = s.choices[(i - 1 + dir) % #s.choices + 1]
  else
    -- Rounded, so that steps of 0.1 stay on the tenths.
    local stepped = math.floor((v + dir * s.step) * 1000 + 0.5) / 1000
    t[key] = math.max(s.min, math.min(s.max, stepped))
  end
  return t[key]
end

function settings.describe(t, key)
  local s = by_key[key]
  local v = t[key]
  if s.boolean then return v and "On" or "Off" end
  if s.names then return s.names[v] or tostring(v) end
  if s.format then return string.format(s.format, v) end
  return tostring(v)
end

return settings
