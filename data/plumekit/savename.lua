-- Save names and their files. Any name a player types names a save and is
-- shown as typed; its file in the save folder is the name made safe plus
-- ".sav": ASCII letters, digits, spaces, '-', '_' and every byte of 0x80
-- and above stay as they are, every other byte is written %XX (two
-- upper-case hex digits). A file name made so has no '/', no '.', no
-- control character and no '%' of its own, so it never leaves the save
-- folder, is never hidden, and turns back into exactly the name typed.
-- Shared by the story libraries (writing and reading saves) and the front
-- end (listing them). Uses only functions taken when the file is loaded,
-- before any game runs.
local byte, char, format, sub, find = string.byte, string.char, string.format, string.sub, string.find
local concat, tonumber, type = table.concat, tonumber, type

local savename = {}

-- The longest file name made: with ".sav.tmp" it stays well inside the
-- 255 bytes a file name may have.
local MAX_FILE_NAME = 240

local function kept(b)
  return (b >= 48 and b <= 57) or (b >= 65 and b <= 90) or (b >= 97 and b <= 122)
    or b == 32 or b == 45 or b == 95 or b >= 128
end

-- The file name (without ".sav") of a save name, or nil and why the name
-- can not be used.
function savename.file(name)
  if type(name) ~= "string" or name == "" then return nil, "A save needs a name." end
  if #name > MAX_FILE_NAME then return nil, "That name is too long for a save; choose a shorter one." end
  local parts = {}
  for i = 1, #name do
    local b = byte(name, i)
    parts[i] = kept(b) and char(b) or format("%%%02X", b)
  end
  local file = concat(parts)
  if #file > MAX_FILE_NAME then return nil, "That name is too long for a save; choose a shorter one." end
  return file
end

-- The save name a file name (without ".sav") stands for, or nil when it
-- is not one that savename.file makes.
function savename.name(file)
  if type(file) ~= "string" or file == "" then return nil end
  local parts, i, n = {}, 1, #file
  while i <= n do
    local b = byte(file, i)
    if b == 37 then
      local hex = sub(file, i + 1, i + 2)
      local value = #hex == 2 and not find(hex, "[^0-9A-F]") and tonumber(hex, 16)
      if not value or kept(value) then return nil end
      parts[#parts + 1] = char(value)
      i = i + 3
    elseif kept(b) then
      parts[#parts + 1] = char(b)
      i = i + 1
    else
      return nil
    end
  end
  return concat(parts)
end

return savename
