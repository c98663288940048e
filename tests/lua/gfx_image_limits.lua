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
os.remove(tmp)
print("gfx_image_limits: ok")
