-- Canvases: gfx.new forms, val/pixel bounds, the colour table, the blend
-- rule, clear and its rectangle rule, images from files.

local support = require("support")
local same, val = support.same, support.val

-- gfx.new with a size, and what gives nothing.
for _, args in ipairs({ { 0, 10 }, { 10 }, { -5, 5 }, { 10, 0 }, { 1e12, 1e12 }, { 65536, 65536 } }) do
  assert(gfx.new(unpack(args)) == nil, "gfx.new(" .. table.concat(args, ", ") .. ") gives nothing")
end
assert(select("#", gfx.new()) == 0 and select("#", gfx.new(nil)) == 0, "no argument gives nothing")
local ok, err = pcall(gfx.new, {})
assert(not ok and err:find("string expected"), "a table raises the missing-string error: " .. tostring(err))

local p = gfx.new(2, 2)
same({ p:size() }, { 2, 2 }, "size")
for y = 0, 1 do for x = 0, 1 do same(val(p, x, y), { 0, 0, 0, 0 }, "new canvas is transparent black") end end
assert(gfx.new("3", "2"):size() == 3, "numeric strings are sizes")

-- val/pixel bounds.
for _, xy in ipairs({ { 2, 0 }, { 0, 2 }, { -1, 0 }, { 0, -1 } }) do
  assert(select("#", p:val(xy[1], xy[2])) == 0, "val outside gives nothing")
  p:pixel(xy[1], xy[2], { 1, 2, 3 })
end
assert(select("#", p:val()) == 0, "val without coordinates gives nothing")

-- val stores without blending, even over a half-transparent pixel.
p:val(0, 0, { 9, 9, 9, 100 })
p:val(0, 0, { 1, 2, 3 })
same(val(p, 0, 0), { 1, 2, 3, 255 }, "val stores the colour as it is")

-- The colour table rule.
p:val(1, 1, { 300, -1, 2.9 })
same(val(p, 1, 1), { 44, 255, 2, 255 }, "colour components keep their low 8 bits")
ok, err = pcall(p.val, p, 0, 0, { 1, 2 })
assert(not ok and err:find("number expected"), "a missing blue raises: " .. tostring(err))
ok, err = pcall(p.pixel, p, 0, 0, { 1, "x", 3 })
assert(not ok and err:find("number expected"), "a non-numeric green raises")
p:pixel(0, 0, "red")
same(val(p, 0, 0), { 0, 0, 0, 255 }, "a colour that is not a table is opaque black")

-- The blend rule: colour over destination gives result.
local blend_cases = {
  { { 255, 0, 0, 128 }, { 255, 255, 255, 255 }, { 253, 126, 126, 255 } },
  { { 0, 0, 255, 128 }, { 0, 255, 0, 128 }, { 0, 63, 127, 191 } },
  { { 10, 20, 30, 0 }, { 255, 1, 128, 255 }, { 254, 0, 127, 255 } },   -- a = 0 over opaque
  { { 10, 20, 30, 0 }, { 50, 60, 70, 100 }, { 50, 60, 70, 100 } },    -- a = 0 over translucent
  { { 10, 20, 30, 0 }, { 50, 60, 70, 0 }, { 10, 20, 30, 0 } },         -- over transparent: stored
  { { 10, 20, 30, 255 }, { 50, 60, 70, 100 }, { 10, 20, 30, 255 } },   -- opaque colour: stored
  { { 200, 100, 50, 77 }, { 0, 0, 0, 0 }, { 200, 100, 50, 77 } },
}
for i, c in ipairs(blend_cases) do
  local q = gfx.new(1, 1)
  q:val(0, 0, c[2])
  q:pixel(0, 0, c[1])
  same(val(q, 0, 0), c[3], "blend case " .. i)
end

-- clear: both forms and the rectangle rule.
local function lit(q, colour)
  local w, h = q:size()
  local n, cells = 0, {}
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      local r, g, b, a = q:val(x, y)
      if r == colour[1] and g == colour[2] and b == colour[3] and a == colour[4] then
        n = n + 1
        cells[#cells + 1] = x .. "," .. y
      end
    end
  end
  return n, cells
end
local c = { 5, 6, 7, 8 }
local clear_cases = {
  { { -5, -5, 10, 10 }, 25, "0,0" },   -- 5 x 5 at the origin
  { { 3, 3, 0, 0 }, 49, "3,3" },       -- to the bottom-right corner
  { { 10, 0, 5, 5 }, 0 },              -- x at the width: nothing
  { { 0, 0, 0, 0 }, 100, "0,0" },      -- zero sizes: the whole canvas
  { { 8, 8, 100, 100 }, 4, "8,8" },    -- clipped
  { { -2147483648, 0, 2147483647, 1 }, 0 },
  { { 5, 5, -3, 2 }, 0 },
}
for i, case in ipairs(clear_cases) do
  local q = gfx.new(10, 10)
  local r = case[1]
  q:clear(r[1], r[2], r[3], r[4], c)
  local n, cells = lit(q, c)
  assert(n == case[2], "clear case " .. i .. ": " .. n .. " pixels")
  if case[3] then assert(cells[1] == case[3], "clear case " .. i .. " starts at " .. tostring(cells[1])) end
end
local q = gfx.new(3, 2)
q:clear()
assert(lit(q, { 0, 0, 0, 255 }) == 6, "clear() makes the canvas opaque black")
q:clear({ 0, 0, 0, 0 })
assert(lit(q, { 0, 0, 0, 0 }) == 6, "clear with a transparent colour")
q:clear("2", 0, 1, 1, { 1, 1, 1 })
same(val(q, 2, 0), { 1, 1, 1, 255 }, "a numeric string selects the long form")

-- Methods on things that are not canvases give nothing and raise nothing.
local font = gfx.font and gfx.font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12)
for _, m in ipairs({ "val", "pixel", "size", "clear", "fill", "copy", "blend", "line", "lineAA",
  "fill_triangle", "circle", "circleAA", "fill_circle", "fill_poly", "scale" }) do
  for _, bad in ipairs({ 1, "x", false, io.stdout, font or 0 }) do
    assert(select("#", p[m](bad, 0, 0, 1, 1)) == 0, m .. " on a non-canvas gives nothing")
  end
  assert(select("#", p[m](nil)) == 0, m .. " on nil gives nothing")
end
gfx.icon(nil); gfx.icon(io.stdout)

-- Images from files: grey, grey+alpha, RGB and RGBA.
local tmp = os.tmpname()
local image_cases = {
  { 1, "\200\10\0\255", { { 200, 200, 200, 255 }, { 10, 10, 10, 255 }, { 0, 0, 0, 255 }, { 255, 255, 255, 255 } } },
  { 2, "\200\10\1\2\3\4\5\6", { { 200, 200, 200, 10 }, { 1, 1, 1, 2 }, { 3, 3, 3, 4 }, { 5, 5, 5, 6 } } },
  { 3, "\1\2\3\4\5\6\7\8\9\10\11\12", { { 1, 2, 3, 255 }, { 4, 5, 6, 255 }, { 7, 8, 9, 255 }, { 10, 11, 12, 255 } } },
  { 4, "\1\2\3\4\5\6\7\8\9\10\11\12\13\14\15\16", { { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, { 9, 10, 11, 12 }, { 13, 14, 15, 16 } } },
}
for _, case in ipairs(image_cases) do
  support.write(tmp, assert(gfx.png(2, 2, case[1], case[2])))
  local img = assert(gfx.new(tmp), "image with " .. case[1] .. " channels loads")
  same({ img:size() }, { 2, 2 }, "image size")
  for i, want in ipairs(case[3]) do
    same(val(img, (i - 1) % 2, math.floor((i - 1) / 2)), want, case[1] .. " channels, pixel " .. i)
  end
end
-- Samples that do not fill the image, or an unknown channel count, give
-- no file.
for _, bad in ipairs({ { 2, 2, 1, "\0\0\0" }, { 2, 2, 5, ("\0"):rep(20) }, { 0, 2, 1, "" }, { 2, -1, 1, "" } }) do
  assert(gfx.png(bad[1], bad[2], bad[3], bad[4]) == nil, "refused: " .. table.concat(bad, " ", 1, 3))
end
support.write(tmp, "not an image")
assert(gfx.new(tmp) == nil, "an undecodable file gives nothing")
os.remove(tmp)
assert(gfx.new(tmp) == nil, "a missing file gives nothing")

-- Pixels are released by the collector: many canvases do not pile up.
collectgarbage()
local before = collectgarbage("count")
for _ = 1, 200 do gfx.new(256, 256) end
collectgarbage()
assert(collectgarbage("count") < before + 1024, "canvases are collected")
print("gfx_pixels: ok")
