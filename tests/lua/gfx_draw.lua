-- Drawing methods through the real binding: where each reads its
-- coordinates and colour, the argument forms of fill, copy and blend,
-- fill_poly's table reading, scale's sizes, and what happens with
-- arguments that are not canvases.
local support = require("support")
local same, val = support.same, support.val

local function count_lit(p)
  local w, h = p:size()
  local n = 0
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      if select(4, p:val(x, y)) ~= 0 then n = n + 1 end
    end
  end
  return n
end

local red = { 255, 0, 0 }

-- Where each method takes its colour, and that every one returns nothing.
local colour_cases = {
  { "line", { 1, 1, 1, 1, red }, 1, 1 },
  { "lineAA", { 1, 1, 1, 1, red }, 1, 1 },
  { "circle", { 4, 4, 1, red }, 5, 4 },
  { "circleAA", { 4, 4, 1, red }, 5, 4, 254 }, -- its strongest alpha
  { "fill_circle", { 4, 4, 1, red }, 4, 4 },
  { "fill_triangle", { 2, 2, 2, 2, 2, 2, red }, 2, 2 },
  { "fill", { 3, 3, 1, 1, red }, 3, 3 },
  { "fill", { red }, 0, 0 },
  { "fill_poly", { { 0, 0, 4, 0, 4, 4, 0, 4 }, red }, 1, 1 },
}
for _, case in ipairs(colour_cases) do
  local name, args, x, y = case[1], case[2], case[3], case[4]
  local p = gfx.new(9, 9)
  assert(select("#", p[name](p, unpack(args))) == 0, name .. " returns nothing")
  same(val(p, x, y), { 255, 0, 0, case[5] or 255 }, name .. " draws in the colour given")
end

-- Defaults: coordinates 0 and opaque black.
local p = gfx.new(4, 4)
p:line()
same(val(p, 0, 0), { 0, 0, 0, 255 }, "line() draws the point (0, 0) in black")
assert(count_lit(p) == 1, "line() draws one pixel")
p = gfx.new(4, 4)
p:fill_triangle()
assert(count_lit(p) == 1, "fill_triangle() fills the point (0, 0)")
p = gfx.new(4, 4)
p:circle()
p:circleAA()
p:fill_circle()
assert(count_lit(p) == 0, "a radius of 0 draws nothing")
p:fill("1", 1, 2, 2, { 5, 5, 5 })
same(val(p, 2, 2), { 5, 5, 5, 255 }, "a numeric string selects fill's long form")
assert(count_lit(p) == 4, "fill's long form fills its rectangle only")
p:fill()
assert(count_lit(p) == 16, "fill() blends opaque black over the whole canvas")

-- Coordinates are truncated toward zero; huge ones are no trouble.
p = gfx.new(6, 6)
p:line(1.9, -0.9, 1.2, 3.7, red)
for y = 0, 3 do same(val(p, 1, y), { 255, 0, 0, 255 }, "truncated line row " .. y) end
p:line(-1e300, 2, 1e300, 2)
p:lineAA(-1 / 0, 0 / 0, 1 / 0, 5)
p:circle(3, 3, 1e300)
p:circleAA(-2 ^ 40, 3, 2 ^ 40)
p:fill_circle(0 / 0, 0 / 0, 1e300)
p:fill_triangle(-1e300, -1e300, 1e300, 0, 0, 1e300, red)
p:fill(-1e300, -1e300, 1e300, 1e300, red)

-- A bad colour table raises even when argument 1 is not a canvas, since
-- arguments are read first.
for _, name in ipairs({ "line", "lineAA", "circle", "circleAA", "fill_circle", "fill_triangle" }) do
  local args = { 0, 0, 0, 0, 0, 0, 0 }
  local colour_at = ({ line = 6, lineAA = 6, fill_triangle = 8 })[name] or 5
  args[colour_at - 1] = { 1, 2 }
  local ok, err = pcall(p[name], "not a canvas", unpack(args, 1, colour_at - 1))
  assert(not ok and err:find("number expected"), name .. " reads its colour before its canvas: " .. tostring(err))
end

-- fill_poly: the table is read with normal table reads (metamethods take
-- part), values that are not numbers count as 0, a trailing odd element
-- is ignored, and fewer than six elements draw nothing.
p = gfx.new(8, 8)
local backing = { 1, 1, 6, 1, 6, 6, 1, 6 }
local proxy = setmetatable({ 0, 0, 0, 0, 0, 0, 0, 0 }, { __index = function(_, k) return backing[k] end })
for i = 1, 8 do proxy[i] = nil end
rawset(proxy, 8, "x") -- keeps the raw length at 8; the rest come from __index
p:fill_poly(proxy, red)
assert(count_lit(p) > 0, "fill_poly reads through __index")
p = gfx.new(8, 8)
p:fill_poly({ 1, 1, 6, 1, 6, 6, 1, 6, 99 }, red)
assert(count_lit(p) == 20, "the square from (1, 1) fills rows 2 to 5, columns 1 to 5: " .. count_lit(p))
p = gfx.new(8, 8)
p:fill_poly({ 1, 1, 6, 1, 6 }, red)
p:fill_poly({}, red)
assert(count_lit(p) == 0, "five numbers draw nothing")
p:fill_poly({ "a", {}, 6, "6", 0, 6 }, red)
assert(count_lit(p) > 0, "non-numbers count as 0 and numeric strings as numbers")
local ok, err = pcall(p.fill_poly, p, 5)
assert(not ok and err:find("table expected"), "fill_poly needs a table: " .. tostring(err))
assert(select("#", p.fill_poly(5, 5)) == 0, "a non-canvas is tested before the table")
-- An error raised by __index while the points are read comes through
-- (the scratch room is the collector's, so nothing leaks).
local holes = { 1, 1, 6, 1, 6, 6 }
holes[5] = nil
setmetatable(holes, { __index = function() error("boom") end })
assert(#holes == 6, "the raw length counts the hole")
ok, err = pcall(p.fill_poly, p, holes)
assert(not ok and err:find("boom"), "the __index error comes through: " .. tostring(err))

-- copy and blend: both argument forms, and canvases on both sides.
local src = gfx.new(3, 2)
src:clear({ 10, 20, 30, 128 })
src:val(2, 1, { 1, 2, 3, 255 })
local dst = gfx.new(4, 4)
dst:clear({ 255, 255, 255 })
assert(select("#", src:copy(dst, 1, 1)) == 0, "copy returns nothing")
same(val(dst, 1, 1), { 10, 20, 30, 128 }, "copy takes pixels as they are")
same(val(dst, 3, 2), { 1, 2, 3, 255 }, "copy's destination offset")
same(val(dst, 0, 0), { 255, 255, 255, 255 }, "copy leaves the rest")
dst:clear({ 255, 255, 255 })
src:blend(2, 1, 1, 1, dst, 0, 3)
same(val(dst, 0, 3), { 1, 2, 3, 255 }, "blend's source rectangle form")
src:blend(0, 0, 1, 1, dst)
same(val(dst, 0, 0), { 131, 136, 141, 255 }, "blend with the source pixel's alpha 128 over white")
dst:clear({ 0, 0, 0, 0 })
src:copy(0, 0, 4, 1, dst)
src:copy(dst, 4, 0)
src:copy(-1, 0, 1, 1, dst)
assert(count_lit(dst) == 0, "refused or clipped-away transfers draw nothing")
for _, bad in ipairs({ 1, "x", io.stdout, gfx.font and gfx.font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12) or {} }) do
  src:copy(0, 0, 0, 0, bad)
  src:blend(0, 0, 1, 1, bad)
  if type(bad) == "userdata" then
    src:copy(bad)
    assert(select("#", p.copy(bad, dst)) == 0, "a non-canvas source copies nothing")
  end
end
assert(count_lit(dst) == 0, "a destination that is not a canvas gets nothing")
local row = gfx.new(4, 1)
row:val(0, 0, { 9, 8, 7, 255 })
row:copy(0, 0, 3, 1, row, 1, 0)
same(val(row, 1, 0), { 9, 8, 7, 255 }, "a copy within one canvas moves the block")
assert(select(4, row:val(2, 0)) == 0, "the block moves as a whole")
local win = gfx.win()
if win then
  src:copy(win)
  same(val(win, 2, 1), { 1, 2, 3, 255 }, "copy onto the window canvas")
end

-- scale: sizes, and what gives nothing.
local s = gfx.new(3, 3)
s:clear({ 40, 50, 60, 70 })
local half = s:scale(0.5)
same({ half:size() }, { 2, 2 }, "3 x 3 by 0.5 is 2 x 2")
same(val(half, 1, 1), { 40, 50, 60, 70 }, "a plain colour stays the same")
same({ gfx.new(10, 10):scale(0.33):size() }, { 4, 4 }, "10 x 10 by 0.33 is 4 x 4")
same({ s:scale(2, 0):size() }, { 6, 6 }, "ys 0 means ys = xs")
same({ s:scale(1, 3, "ignored"):size() }, { 3, 9 }, "only the height tripled")
for _, args in ipairs({ {}, { 0 }, { -1 }, { 1, -1 }, { 1e6 }, { 1e300 }, { 0 / 0 }, { 1 / 0 } }) do
  assert(select("#", s:scale(unpack(args))) == 0, "scale(" .. table.concat(args, ", ") .. ") gives nothing")
end
assert(select("#", p.scale(5, 2)) == 0, "scale on a non-canvas gives nothing")
same(val(s, 0, 0), { 40, 50, 60, 70 }, "scale leaves its source alone")
print("gfx_draw: ok")
