-- PNG writer: 8-bit grey, grey+alpha, RGB or RGBA images stored with
-- uncompressed deflate blocks. Small, dependency-free, and exact: stb_image
-- and every other reader decode it to the same bytes.
local bit = require("bit")
local band, bxor, rshift = bit.band, bit.bxor, bit.rshift
local char, byte = string.char, string.byte
local concat = table.concat

local png = {}

local crc_table = {}
for n = 0, 255 do
  local c = n
  for _ = 1, 8 do
    if band(c, 1) ~= 0 then c = bxor(0xEDB88320, rshift(c, 1)) else c = rshift(c, 1) end
  end
  crc_table[n] = c
end

local function crc32(s, crc)
  crc = bxor(crc or 0, 0xFFFFFFFF)
  for i = 1, #s do
    crc = bxor(crc_table[band(bxor(crc, byte(s, i)), 0xFF)], rshift(crc, 8))
  end
  return bxor(crc, 0xFFFFFFFF)
end

local function u32be(n)
  n = n % 4294967296
  return char(math.floor(n / 16777216) % 256, math.floor(n / 65536) % 256,
              math.floor(n / 256) % 256, n % 256)
end

local function chunk(kind, data)
  return u32be(#data) .. kind .. data .. u32be(crc32(kind .. data))
end

local function adler32(s)
  local a, b = 1, 0
  for i = 1, #s do
    a = (a + byte(s, i)) % 65521
    b = (b + a) % 65521
  end
  return b * 65536 + a
end

-- zlib stream of stored (uncompressed) deflate blocks.
local function zlib_stored(raw)
  local out = { "\120\1" }
  local pos, n = 1, #raw
  repeat
    local len = math.min(65535, n - pos + 1)
    local final = (pos + len > n) and 1 or 0
    local nlen = 65535 - len
    out[#out + 1] = char(final, len % 256, math.floor(len / 256), nlen % 256, math.floor(nlen / 256))
    out[#out + 1] = raw:sub(pos, pos + len - 1)
    pos = pos + len
  until pos > n
  out[#out + 1] = u32be(adler32(raw))
  return concat(out)
end

local colour_types = { [1] = 0, [2] = 4, [3] = 2, [4] = 6 }

-- Encodes width x height pixels of `channels` bytes each (1 grey, 2 grey
-- and alpha, 3 RGB, 4 RGBA), given as one string, rows top to bottom.
function png.encode(width, height, channels, samples)
  local ctype = assert(colour_types[channels], "channels must be 1 to 4")
  local stride = width * channels
  assert(#samples == stride * height, "sample string has the wrong size")
  local rows = {}
  for y = 0, height - 1 do
    rows[#rows + 1] = "\0" .. samples:sub(y * stride + 1, (y + 1) * stride)
  end
  local header = u32be(width) .. u32be(height) .. char(8, ctype, 0, 0, 0)
  return "\137PNG\r\n\26\n" .. chunk("IHDR", header) ..
    chunk("IDAT", zlib_stored(concat(rows))) .. chunk("IEND", "")
end

-- Encodes a canvas as an RGBA PNG.
function png.from_pixels(p)
  local w, h = p:size()
  local rows = {}
  for y = 0, h - 1 do
    local row = {}
    for x = 0, w - 1 do
      local r, g, b, a = p:val(x, y)
      row[x + 1] = char(r or 0, g or 0, b or 0, a or 0)
    end
    rows[y + 1] = concat(row)
  end
  return png.encode(w, h, 4, concat(rows))
end

-- Writes data to path; true, or nil and the error text.
function png.write(path, data)
  local f, err = io.open(path, "wb")
  if not f then return nil, err end
  local ok, werr = f:write(data)
  f:close()
  if not ok then return nil, werr end
  return true
end

return png
