-- Fonts through the real player: gfx.font, font:size, font:text and the
-- collector, with DejaVu Sans from the system.
local dejavu = "/usr/share/fonts/truetype/dejavu/"
local sans = dejavu .. "DejaVuSans.ttf"

local function raises(pattern, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok and tostring(err):find(pattern), "expected an error with '" .. pattern .. "', got " .. tostring(err))
end

local function pixels_of(p)
  local w, h = p:size()
  local out = {}
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      local r, g, b, a = p:val(x, y)
      out[#out + 1] = { r, g, b, a }
    end
  end
  return out
end

local function same_canvas(p, q)
  local pw, ph = p:size()
  local qw, qh = q:size()
  if pw ~= qw or ph ~= qh then return false end
  local a, b = pixels_of(p), pixels_of(q)
  for i = 1, #a do
    for c = 1, 4 do
      if a[i][c] ~= b[i][c] then return false end
    end
  end
  return true
end

local font = assert(gfx.font(sans, 16), "DejaVu Sans opens")
local w0, line = font:size("")
assert(w0 == 0 and line > 0, "the empty text measures 0 and the line height")
assert(select("#", font:text("")) == 0, "the empty text gives no canvas")

-- A rendered text is as wide as its extent and one line high, whatever
-- its bytes: unmapped characters, stray and truncated UTF-8, a newline.
local texts = { "Hello, world", "A", "caf\195\169", "a\128b", "ab\226\130", "x\244\143\191\191y",
  "two\nlines", "\240" }
for _, text in ipairs(texts) do
  local p = assert(font:text(text), "renders: " .. text)
  local w, h = p:size()
  local extent, height = font:size(text)
  assert(w == extent and h == line and height == line, "canvas of " .. text .. " is " .. w .. " x " .. h)
end
-- A stray byte and an unmapped character both show glyph 0.
assert(same_canvas(font:text("a\128b"), font:text("a\244\143\191\191b")), "unmapped positions show glyph 0")

-- Colours: every pixel takes the colour, alpha is coverage scaled by the
-- colour's alpha, rounded down; without a colour, opaque black.
local coverage = pixels_of(font:text("A", { 0, 0, 0, 255 }))
local tinted = pixels_of(font:text("A", { 10, 20, 30, 200 }))
local plain = pixels_of(font:text("A"))
local partial, full = 0, 0
for i, c in ipairs(coverage) do
  local a = c[4]
  if a > 0 and a < 255 then partial = partial + 1 elseif a == 255 then full = full + 1 end
  local t = tinted[i]
  assert(t[1] == 10 and t[2] == 20 and t[3] == 30, "pixel " .. i .. " takes the colour")
  assert(t[4] == math.floor(a * 200 / 255), "pixel " .. i .. ": alpha " .. t[4] .. " for coverage " .. a)
  local p = plain[i]
  assert(p[1] == 0 and p[2] == 0 and p[3] == 0 and p[4] == a, "no colour is opaque black")
end
assert(partial > 0 and full > 0, "the letter has edges and a solid body")
local last = tinted[#tinted]
assert(last[1] == 10 and last[4] == 0, "the bottom-right pixel is recoloured too")
local invisible = font:text("A", { 10, 20, 30, 0 })
assert(invisible and select(4, invisible:val(0, 0)) == 0, "a transparent colour gives a transparent canvas")

-- Sizes: not finite or absurd give no font; at or below zero FreeType
-- draws one-pixel glyphs and the line height follows its formula.
for _, size in ipairs({ 0 / 0, 1 / 0, -1 / 0, 3000, 1e300 }) do
  assert(gfx.font(sans, size) == nil, "size " .. tostring(size) .. " gives no font")
end
local tiny = assert(gfx.font(sans, 0), "size 0 opens")
local extent, height = tiny:size("W")
assert(height == 1 and extent > 0, "size 0: one-pixel line")
assert(tiny:text("W"), "size 0 still draws")
local negative = assert(gfx.font(sans, -5), "a negative size opens")
assert(select(2, negative:size("W")) <= 0, "a negative size has a line height of 0 or less")
assert(select("#", negative:text("W")) == 0, "no canvas without a positive line height")

-- Files that are not fonts, and things that are not fonts.
assert(gfx.font("/nonexistent/font.ttf", 12) == nil, "a missing file gives nothing")
local tmp = os.tmpname()
local out = assert(io.open(tmp, "wb"))
out:write("not a font at all\n")
out:close()
assert(gfx.font(tmp, 12) == nil, "a file that is not a font gives nothing")
os.remove(tmp)
local canvas = gfx.new(4, 4)
for _, bad in ipairs({ canvas, 1, "x", false, io.stdout }) do
  assert(select("#", font.size(bad, "A")) == 0, "size of a non-font gives nothing")
  assert(select("#", font.text(bad, "A")) == 0, "text of a non-font gives nothing")
  font.__gc(bad)
end
assert(select("#", canvas:size()) == 2, "__gc leaves a canvas alone")

-- Argument errors, raised before the object is looked at.
raises("string expected", gfx.font)
raises("string expected", gfx.font, {}, 12)
raises("number expected", gfx.font, sans)
raises("number expected", gfx.font, sans, "big")
raises("string expected", font.size, font)
raises("string expected", font.text, font, nil)
raises("number expected", font.text, canvas, "A", { 1, 2 })
assert(gfx.font(sans, "12"), "a numeric string is a size")

-- A released font answers nothing and can be released again.
local closing = assert(gfx.font(sans, 12))
closing:__gc()
closing:__gc()
assert(select("#", closing:size("A")) == 0 and select("#", closing:text("A")) == 0,
  "a released font gives nothing")

-- Fonts are released by the collector: neither the Lua heap nor the
-- mapped font files pile up (LeakSanitizer checks the caches at exit).
local mono = dejavu .. "DejaVuSansMono.ttf"
local function mapped(name)
  local n = 0
  for l in io.lines("/proc/self/maps") do
    if l:find(name, 1, true) then n = n + 1 end
  end
  return n
end
local function churn(count)
  for i = 1, count do
    local f = assert(gfx.font(mono, 10 + i % 7))
    f:text("The quick brown fox " .. i)
    if i % 25 == 0 then collectgarbage() end
  end
  collectgarbage()
  collectgarbage()
end
churn(300) -- first round: string table, compiled traces
local before = collectgarbage("count")
churn(300)
assert(collectgarbage("count") < before + 8, "dropped fonts are collected")
assert(mapped("DejaVuSansMono.ttf") == 0, "no face of a dropped font stays open")
-- font:draw gives the pixels of font:text followed by blend, on any
-- background (every case of the blend rule), clipped at every side.
do
  local bg = gfx.new(60, 30)
  local seed = 5
  for y = 0, 29 do
    for x = 0, 59 do
      seed = (seed * 1103515245 + 12345) % 2147483648
      local k = seed % 4
      local a = k == 0 and 0 or k == 1 and 255 or seed % 251
      bg:val(x, y, { seed % 256, math.floor(seed / 256) % 256, math.floor(seed / 65536) % 256, a })
    end
  end
  for _, case in ipairs({ { 3, 4, { 200, 40, 10, 255 } }, { -7, -5, { 10, 20, 30, 90 } }, { 40, 20, nil } }) do
    local x, y, col = case[1], case[2], case[3]
    local want, got = gfx.new(60, 30), gfx.new(60, 30)
    bg:copy(want)
    bg:copy(got)
    font:text("Wave, fj!", col):blend(want, x, y)
    assert(font:draw(got, x, y, "Wave, fj!", col) == font:size("Wave, fj!"), "draw returns the extent")
    assert(same_canvas(got, want), "font:draw at " .. x .. "," .. y .. " draws what text and blend draw")
  end
  assert(font:draw(bg, 0, 0, "") == 0, "the empty text draws nothing")
  assert(select("#", font:draw(font, 0, 0, "A")) == 0, "draw needs a canvas")
end

-- A list of files: the first is the face, the rest fallbacks for the
-- characters it lacks; missing fallbacks are passed over.
do
  local chain = assert(gfx.font({ dejavu .. "DejaVuSerif.ttf", "/nonexistent.ttf", sans }, 16))
  local serif = assert(gfx.font(dejavu .. "DejaVuSerif.ttf", 16))
  assert(same_canvas(chain:text("Wave"), serif:text("Wave")), "characters of the first face come from it")
  -- U+2603 (snowman) is in DejaVu Sans only.
  local snow = "\226\152\131"
  assert(not same_canvas(chain:text(snow), serif:text(snow)), "a missing character comes from a fallback")
  assert(same_canvas(chain:text(snow), font:text(snow)), "as the fallback draws it")
  assert(gfx.font({ "/nonexistent.ttf", sans }, 16) == nil, "the first file must open")
  raises("font files must be strings", gfx.font, { sans, 12 }, 16)
end
print("gfx_font: ok")
