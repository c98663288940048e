-- UTF-8 in plain Lua. Stepping follows the system module's character
-- rule (a lead byte and the continuation bytes that follow it; nothing is
-- validated, stray bytes count as characters of their own); visible()
-- decodes strictly, to show what is not well-formed.
local utf = {}

local byte = string.byte

local function is_cont(c) return c and c >= 0x80 and c < 0xC0 end

-- Byte length of the character starting at byte i (0 past the end).
function utf.next_len(s, i)
  local c = byte(s, i)
  if not c then return 0 end
  local j = i + 1
  if c >= 0x80 then
    while is_cont(byte(s, j)) do j = j + 1 end
  end
  return j - i
end

-- Byte length of the character ending at byte i (0 when i < 1).
function utf.prev_len(s, i)
  if i < 1 or i > #s then return 0 end
  local j = i
  while j > 1 and is_cont(byte(s, j)) do
    local c = byte(s, j - 1)
    j = j - 1
    if c < 0x80 then return i - j end
    if not is_cont(c) then return i - j + 1 end
  end
  return i - j + 1
end

-- Iterates the characters of s: for start, char in utf.chars(s).
function utf.chars(s)
  local i = 1
  return function()
    if i > #s then return nil end
    local n = utf.next_len(s, i)
    local start = i
    i = i + n
    return start, s:sub(start, i - 1)
  end
end

function utf.len(s)
  local n, i = 0, 1
  while i <= #s do
    i = i + utf.next_len(s, i)
    n = n + 1
  end
  return n
end

-- Byte positions where characters start, plus #s + 1 at the end.
function utf.starts(s)
  local t, i = {}, 1
  while i <= #s do
    t[#t + 1] = i
    i = i + utf.next_len(s, i)
  end
  t[#t + 1] = #s + 1
  return t
end

-- Game text as a terminal or a text file may show it: control characters
-- (but line breaks and tabs), C1 controls, bidirectional overrides and
-- bytes that are not UTF-8 are written as visible escapes (\x1B, \u{202E}),
-- so a game can neither move the cursor nor turn the text around.
local SUSPECT = "[%z\1-\8\11-\31\127-\255]"

local function hidden(cp)
  return cp < 0xA0 or cp == 0x061C or cp == 0x200E or cp == 0x200F
    or (cp >= 0x202A and cp <= 0x202E) or (cp >= 0x2066 and cp <= 0x2069)
end

-- The code point of the UTF-8 sequence at byte i and its length, or nil
-- for a byte that does not start a well-formed sequence.
local function decode_at(text, i)
  local c = text:byte(i)
  local size, cp, min
  if c >= 0xC2 and c <= 0xDF then size, cp, min = 2, c - 0xC0, 0x80
  elseif c >= 0xE0 and c <= 0xEF then size, cp, min = 3, c - 0xE0, 0x800
  elseif c >= 0xF0 and c <= 0xF4 then size, cp, min = 4, c - 0xF0, 0x10000
  else return nil end
  for k = i + 1, i + size - 1 do
    local b = text:byte(k)
    if not b or b < 0x80 or b > 0xBF then return nil end
    cp = cp * 64 + (b - 0x80)
  end
  if cp < min or cp > 0x10FFFF or (cp >= 0xD800 and cp <= 0xDFFF) then return nil end
  return cp, size
end

function utf.visible(text)
  if not text:find(SUSPECT) then return text end
  local out, i = {}, 1
  while true do
    local j = text:find(SUSPECT, i)
    if not j then
      out[#out + 1] = text:sub(i)
      break
    end
    out[#out + 1] = text:sub(i, j - 1)
    local cp, size = nil, 1
    if text:byte(j) >= 0x80 then cp, size = decode_at(text, j) end
    if not cp then
      out[#out + 1] = string.format("\\x%02X", text:byte(j))
      size = 1
    elseif hidden(cp) then
      out[#out + 1] = string.format("\\u{%X}", cp)
    else
      out[#out + 1] = text:sub(j, j + size - 1)
    end
    i = j + size
  end
  return table.concat(out)
end

return utf
