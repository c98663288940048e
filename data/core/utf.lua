-- UTF-8 stepping in plain Lua (the same character rule as the system
-- module's helpers: a lead byte and the continuation bytes that follow it;
-- nothing is validated, stray bytes count as characters of their own).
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

return utf
