-- Postcards: F10 writes the screen as it is to a PNG file in the user's
-- pictures folder, named after the game and the turn, and says where.
-- Players can send one with a bug report: the picture shows the place.
local storage = require("storage")
local markup = require("markup")

local postcard = {}
local P = {}
P.__index = P
P.name = "postcard"

-- v: the player as tools see it (app.lua).
function postcard.new(v)
  return setmetatable({ view = v }, P)
end

-- The user's pictures folder: $XDG_PICTURES_DIR, or the one named in the
-- user-dirs.dirs file of the config folder, else ~/Pictures.
function postcard.pictures_dir()
  local home = os.getenv("HOME")
  if not home or home:sub(1, 1) ~= "/" then home = "/tmp" end
  local function usable(dir)
    return dir and dir:sub(1, 1) == "/" and dir:gsub("/+$", "") ~= home:gsub("/+$", "")
  end
  local env = os.getenv("XDG_PICTURES_DIR")
  if usable(env) then return env end
  local config = os.getenv("XDG_CONFIG_HOME")
  if not config or config:sub(1, 1) ~= "/" then config = home .. "/.config" end
  for line in (storage.read_file(config .. "/user-dirs.dirs") or ""):gmatch("[^\n]+") do
    local value = line:match('^%s*XDG_PICTURES_DIR%s*=%s*"(.*)"%s*$')
    if value then
      value = value:gsub("^%$HOME", function() return home end)
      -- The folder set to $HOME itself means "no pictures folder".
      if usable(value) then return value end
    end
  end
  return home .. "/Pictures"
end

-- "The Last Light" and turn 12 give "the-last-light-turn-12.png".
function postcard.file_name(title, turn)
  local slug = (title or ""):lower():gsub("[^%w]+", "-"):gsub("^%-+", ""):gsub("%-+$", ""):sub(1, 40)
  if slug == "" then slug = "lanternix" end
  if turn then return slug .. "-turn-" .. turn .. ".png" end
  return slug .. ".png"
end

-- A path in dir for name that is not taken yet ("-2", "-3" ... added).
local function free_path(dir, name)
  local path = storage.join(dir, name)
  local base, n = path:gsub("%.png$", ""), 1
  while storage.exists(path) do
    n = n + 1
    path = base .. "-" .. n .. ".png"
  end
  return path
end

-- Writes the window as it is now. Returns the path, or nil and why.
function P:take()
  local v = self.view
  v.draw_now() -- whatever is waiting to be drawn first
  local win = gfx.win()
  if not win then return nil, "there is no window picture" end
  local title, turn
  local sess = v.session()
  if v.screen() == "game" and sess then
    title = sess.info.title
    if not title or title == "" then title = storage.basename(sess.path):gsub("%.gpk$", "") end
    turn = tonumber((v.status() or ""):match("Turns:%s*(%d+)")) or v.turn()
  end
  local dir = postcard.pictures_dir()
  if not storage.mkdir_p(dir) then return nil, "cannot make the folder " .. dir end
  local path = free_path(dir, postcard.file_name(title, turn))
  local data = win:png()
  if not data then return nil, "the window could not be encoded" end
  local ok, err = storage.write_file(path, data)
  if not ok then return nil, tostring(err) end
  return path
end

function P:key(name)
  if name ~= "f10" then return nil end
  local v = self.view
  local path, err = self:take()
  local text = path and ("Postcard saved: " .. path) or ("The postcard could not be saved: " .. err)
  system.log("lanternix: " .. text)
  if v.screen() == "game" and v.session() then
    v.add_text(markup.esc(text), path and "note" or "error")
    v.show_end()
  end
  v.dirty()
  return true
end

return postcard
