-- game.info: what a game is, told without running it. A plain data file
-- beside the game's main script (also inside a .gpk archive):
--
--   return {
--     title = "The Last Light",
--     author = "The Lanternix authors",
--     blurb = "A storm, a dark lighthouse, and one night to light it.",
--     cover = "cover.png",        -- a picture of the game, PNG or JPEG
--     version = "1.0",
--   }
--
-- Every field may be left out. The library shows it before the game was
-- ever played; lanternix-pack refuses to pack a game whose record has
-- problems. Read by the plain-data parser, which runs nothing.
local plaindata = require("plaindata")

local gameinfo = {}

gameinfo.FILE = "game.info"
gameinfo.MAX_BYTES = 16384   -- a larger file is not a game.info

-- The fields and the most bytes each may hold.
local FIELDS = { title = 200, author = 200, blurb = 400, version = 40, cover = 200 }
gameinfo.FIELDS = FIELDS

-- s cut to at most max bytes, on a character boundary.
local function cut(s, max)
  if #s <= max then return s end
  local stop = max
  while stop > 0 and s:byte(stop + 1) and s:byte(stop + 1) >= 0x80 and s:byte(stop + 1) < 0xC0 do
    stop = stop - 1
  end
  return s:sub(1, stop)
end

-- One line of text: control characters become spaces, runs of spaces one.
local function clean(s)
  return (s:gsub("[%c\127]", " "):gsub("%s+", " "):gsub("^ ", ""):gsub(" $", ""))
end

-- A picture inside the game: a relative path of plain names, no "..".
local function cover_problem(path)
  if path:find("\\", 1, true) or path:sub(1, 1) == "/" then return "cover must be a path inside the game" end
  for part in path:gmatch("[^/]+") do
    if part == ".." or part == "." then return "cover must be a path inside the game" end
  end
  if path:find("//", 1, true) or path:sub(-1) == "/" then return "cover must name a file" end
  local ext = (path:match("%.(%w+)$") or ""):lower()
  if ext ~= "png" and ext ~= "jpg" and ext ~= "jpeg" then return "cover must be a .png or .jpg picture" end
end

-- Reads the text of a game.info. Returns the record (the known fields,
-- cleaned and cut to their size; nil when the text is not a record at
-- all) and the list of its problems (empty when there are none).
function gameinfo.read(text)
  if type(text) ~= "string" then return nil, { "no game.info" } end
  if #text > gameinfo.MAX_BYTES then return nil, { "game.info is larger than " .. gameinfo.MAX_BYTES .. " bytes" } end
  local data, err = plaindata.read(text)
  if data == nil and err then return nil, { "game.info is not plain data: " .. tostring(err) } end
  if type(data) ~= "table" then return nil, { "game.info must hold a table of fields" } end
  local info, problems = {}, {}
  local keys = {}
  for k in pairs(data) do keys[#keys + 1] = tostring(k) end
  table.sort(keys)
  for _, k in ipairs(keys) do
    local v, max = data[k], FIELDS[k]
    if not max then
      problems[#problems + 1] = "unknown field " .. k
    elseif type(v) ~= "string" then
      problems[#problems + 1] = k .. " must be a text"
    else
      local s = clean(v)
      if #s > max then problems[#problems + 1] = k .. " is longer than " .. max .. " bytes" end
      s = cut(s, max)
      local bad = k == "cover" and cover_problem(s)
      if bad then
        problems[#problems + 1] = bad
      elseif s ~= "" then
        info[k] = s
      end
    end
  end
  return info, problems
end

return gameinfo
