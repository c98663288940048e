-- Images beyond the size limit are refused from their header, before any
-- decoding: at most 16384 pixels a side (the pixel count limit is covered
-- by the unit test of the rule).
local support = require("support")

local tmp = os.tmpname()
local function load(w, h)
  support.write(tmp, assert(gfx.png(w, h, 1, string.rep("\7", w * h))))
  return gfx.new(tmp)
end

local cases = {
  { 16384, 1, true },
  { 1, 16384, true },
  { 16385, 1, false },
  { 1, 16385, false },
}
for _, case in ipairs(cases) do
  local img = load(case[1], case[2])
  assert((img ~= nil) == case[3], case[1] .. " x " .. case[2])
  if img then
    local w, h = img:size()
    assert(w == case[1] and h == case[2] and img:val(w - 1, h - 1) == 7)
  end
end

-- A header that claims a huge image, with almost no data, costs nothing.
local header = assert(gfx.png(1, 1, 1, "\0")):gsub("^(.-IHDR)........", function(head)
  return head .. "\0\1\134\160\0\1\134\160" -- 100000 x 100000
end)
support.write(tmp, header)
local start = os.clock()
assert(gfx.new(tmp) == nil and os.clock() - start < 1, "a huge claimed size is refused at once")
assert(gfx.decode(header) == nil, "a huge claimed size in memory is refused too")

-- Pictures decoded from memory (an archive's entry) are the same as from
-- the file, pixel for pixel, with the same refusals.
for _, case in ipairs(cases) do
  local img = gfx.decode(assert(gfx.png(case[1], case[2], 1, string.rep("\7", case[1] * case[2]))))
  assert((img ~= nil) == case[3], "decoded " .. case[1] .. " x " .. case[2])
end
local w, h, samples = 5, 3, {}
for i = 1, w * h do samples[i] = string.char(i * 13 % 256, i * 29 % 256, i * 71 % 256, 255 - i) end
local bytes = assert(gfx.png(w, h, 4, table.concat(samples)))
support.write(tmp, bytes)
local from_file, from_memory = gfx.new(tmp), gfx.decode(bytes)
assert(from_file and from_memory, "both decode")
for y = 0, h - 1 do
  for x = 0, w - 1 do
    local a, b = { from_file:val(x, y) }, { from_memory:val(x, y) }
    assert(#a == #b and #a > 0, "pixel values")
    for k = 1, #a do assert(a[k] == b[k], string.format("pixel %d,%d channel %d", x, y, k)) end
  end
end
for _, junk in ipairs({ "", "not a picture", bytes:sub(1, 20), 42, false }) do
  assert(gfx.decode(junk) == nil, "refused: " .. tostring(junk))
end
assert(gfx.decode() == nil, "nothing given")
os.remove(tmp)
print("gfx_image_limits: ok")
