-- The library: games found in DATADIR/games and the user's games folder,
-- plus the games played recently, each with the title and author the game
-- gave (remembered in $XDG_DATA_HOME/lanternix/library.lua after the first
-- play) or its file name.
local storage = require("storage")
local gameinfo = require("gameinfo")

local library = {}

-- The most bytes of a cover picture read (larger ones are not shown).
library.MAX_COVER_BYTES = 4 * 1024 * 1024

function library.user_games_dir()
  return storage.join(storage.data_dir(), "games")
end

function library.index_path()
  return storage.join(storage.data_dir(), "library.lua")
end

-- A Z-machine story file, by its name: .z1 to .z8, .zblorb or .zlb (the
-- engine plays it with the zplay library).
function library.is_story_file(path)
  local lower = path:lower()
  return lower:match("%.z[1-8]$") ~= nil or lower:match("%.zblorb$") ~= nil or lower:match("%.zlb$") ~= nil
end

-- A game is a folder with main3.lua or main.lua, a .gpk archive or a
-- story file.
function library.is_game(path)
  if path:lower():match("%.gpk$") or library.is_story_file(path) then
    return storage.exists(path) and not storage.is_dir(path)
  end
  return storage.exists(storage.join(path, "main3.lua")) or storage.exists(storage.join(path, "main.lua"))
end

-- Games directly inside the given folders, as { path, file } entries.
function library.scan(dirs)
  local found, seen = {}, {}
  for _, dir in ipairs(dirs) do
    local names = system.readdir(dir)
    if names then
      table.sort(names)
      for _, name in ipairs(names) do
        local path = storage.absolute(storage.join(dir, name))
        if name:sub(1, 1) ~= "." and not seen[path] and library.is_game(path) then
          seen[path] = true
          found[#found + 1] = { path = path, file = name }
        end
      end
    end
  end
  return found
end

function library.load_index(path)
  local data = storage.load_file(path or library.index_path())
  if type(data) ~= "table" or type(data.games) ~= "table" then data = { games = {} } end
  return data
end

function library.save_index(index, path)
  return storage.save_file(path or library.index_path(), index)
end

------------------------------------------------------------------------
-- What a game tells without running: its game.info
------------------------------------------------------------------------

local function is_archive(path) return path:lower():match("%.gpk$") ~= nil end

-- When the game's record last changed (the archive's time for a .gpk), or
-- nil when it has none.
function library.info_time(path)
  if is_archive(path) then return system.file_time(path) end
  return system.file_time(storage.join(path, gameinfo.FILE))
end

-- A file of the game read whole, at most max bytes: from the folder (only
-- a file really inside it: no link leads out) or the archive. Returns the
-- bytes, or nil.
function library.game_file(path, name, max)
  if is_archive(path) then return (system.archive_read(path, name, max)) end
  local root = storage.realpath(path)
  local file = root and storage.realpath(storage.join(path, name))
  if not file or file:sub(1, #root + 1) ~= root .. "/" then return nil end
  local f = io.open(file, "rb")
  if not f then return nil end
  local bytes = f:read(max + 1)
  f:close()
  if bytes and #bytes > max then return nil end
  return bytes or ""
end

-- The game's record (gameinfo.read) and its problems; nothing when the
-- game has no game.info (or one that can not be read).
function library.read_info(path)
  local text = library.game_file(path, gameinfo.FILE, gameinfo.MAX_BYTES)
  if not text then return nil end
  return gameinfo.read(text)
end

-- The game's cover picture (name: the record's cover), decoded, or nil
-- and why not.
function library.cover_picture(path, name)
  local bytes = library.game_file(path, name, library.MAX_COVER_BYTES)
  if not bytes then return nil, "cover " .. name .. " is not a file of the game, or larger than 4 MB" end
  -- Decoded from memory: the picture may come from inside an archive.
  local pic = bytes ~= "" and gfx.decode(bytes) or nil
  if not pic then return nil, "cover " .. name .. " is not a picture that can be shown" end
  return pic
end

-- Brings the index's copy of a game's record up to date, reading the file
-- only when its time changed. Returns true when the index changed.
function library.update_info(index, path)
  index.info = type(index.info) == "table" and index.info or {}
  local t = library.info_time(path)
  local kept = index.info[path]
  if type(kept) == "table" and kept.time == t then return false end
  if not t then
    if kept == nil then return false end
    index.info[path] = nil
    return true
  end
  local info = library.read_info(path) or {}
  info.time = t
  index.info[path] = info
  return true
end

-- Records a game as played now, with what it told about itself.
function library.played(index, path, info)
  local g = index.games[path] or {}
  if info then
    if info.title and info.title ~= "" then g.title = info.title end
    if info.author and info.author ~= "" then g.author = info.author end
  end
  g.played = os.time()
  index.games[path] = g
end

-- What a story file's Blorb says (title, author, cover_file: its cover
-- picture kept in the data folder's covers/), read once a session.
local story_infos = {}
function library.covers_dir()
  return storage.join(storage.data_dir(), "covers")
end

function library.story_info(path)
  if story_infos[path] == nil then
    local covers = library.covers_dir()
    storage.mkdir_p(covers)
    story_infos[path] = parlour.story_info and parlour.story_info(path, storage.join(covers, storage.game_key(path)))
      or false
  end
  return story_infos[path] or nil
end

-- "lantern-market.gpk" reads as "Lantern market" until the game has told
-- its own title (so does "curses.z5").
function library.title_from_file(file)
  local t = file:gsub("%.[gG][pP][kK]$", ""):gsub("%.[zZ][1-8]$", ""):gsub("%.[zZ][bB][lL][oO][rR][bB]$", "")
  t = t:gsub("%.[zZ][lL][bB]$", ""):gsub("[-_]+", " "):gsub("^%s+", ""):gsub("%s+$", "")
  if t == "" then return file end
  return (t:gsub("^%l", string.upper))
end

-- The list the library shows, sorted by "played" (recently played games
-- first, newest first, then the others by title) or by "title". Recent
-- games that are gone are left out.
function library.entries(found, index, sort)
  local list, seen = {}, {}
  local function add(path, file)
    if seen[path] then return end
    seen[path] = true
    local g = index.games[path] or {}
    local info = type(index.info) == "table" and type(index.info[path]) == "table" and index.info[path] or {}
    local function text(v) return type(v) == "string" and v ~= "" and v or nil end
    -- A story file tells its title, author and cover through its Blorb.
    local about = library.is_story_file(path) and library.story_info(path) or {}
    list[#list + 1] = {
      path = path, file = file or storage.basename(path),
      title = text(info.title) or text(g.title) or text(about.title)
        or library.title_from_file(file or storage.basename(path)),
      author = text(info.author) or text(g.author) or text(about.author), played = tonumber(g.played),
      blurb = text(info.blurb), cover = text(info.cover), info_time = tonumber(info.time),
      cover_file = text(about.cover_file),
    }
  end
  for _, f in ipairs(found) do add(f.path, f.file) end
  for path, g in pairs(index.games) do
    if type(path) == "string" and type(g) == "table" and g.played and library.is_game(path) then add(path) end
  end
  local by_played = sort ~= "title"
  table.sort(list, function(a, b)
    if by_played and (a.played ~= nil) ~= (b.played ~= nil) then return a.played ~= nil end
    if by_played and a.played and b.played and a.played ~= b.played then return a.played > b.played end
    if a.title:lower() ~= b.title:lower() then return a.title:lower() < b.title:lower() end
    return a.path < b.path
  end)
  return list
end

-- Entries whose title, author or file name contain every typed word.
function library.filter(list, text)
  local words = {}
  for w in (text or ""):lower():gmatch("%S+") do words[#words + 1] = w end
  if #words == 0 then return list end
  local out = {}
  for _, e in ipairs(list) do
    local hay = (e.title .. " " .. (e.author or "") .. " " .. e.file):lower()
    local all = true
    for _, w in ipairs(words) do
      if not hay:find(w, 1, true) then all = false break end
    end
    if all then out[#out + 1] = e end
  end
  return out
end

return library
