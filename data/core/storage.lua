-- Files of the player: where they live ($XDG_CONFIG_HOME/lanternix for
-- settings, $XDG_DATA_HOME/lanternix for games, saves, history and
-- transcripts), writing them whole (a temporary file renamed over the old
-- one, so a crash never leaves half a file), and plain data files.
local plaindata = require("plaindata")
local storage = {}

local function env_dir(var, fallback)
  local v = os.getenv(var)
  if v and v:sub(1, 1) == "/" then return v end
  local home = os.getenv("HOME") or "/tmp"
  return home .. fallback
end

function storage.config_dir() return env_dir("XDG_CONFIG_HOME", "/.config") .. "/lanternix" end
function storage.data_dir() return env_dir("XDG_DATA_HOME", "/.local/share") .. "/lanternix" end

function storage.join(a, b)
  if a:sub(-1) == "/" then return a .. b end
  return a .. "/" .. b
end

-- The canonical path of an existing file or folder (links and "..",
-- resolved by the C library's realpath), or nil.
local has_ffi, ffi = pcall(require, "ffi")
if has_ffi then
  pcall(ffi.cdef, "char *realpath(const char *path, char *resolved);")
  pcall(ffi.cdef, "void free(void *p);")
end
function storage.realpath(path)
  if not has_ffi then return nil end
  local p = ffi.C.realpath(path, nil)
  if p == nil then return nil end
  local s = ffi.string(p)
  ffi.C.free(p)
  return s
end

-- An absolute form of a path given on the command line. The working folder
-- changes while a game runs, so relative paths are resolved once, early.
-- Existing paths are made canonical, so that one game reached through a
-- link or another folder keeps one identity (library entry, saves).
function storage.absolute(path)
  local real = storage.realpath(path)
  if real then return real end
  if path:sub(1, 1) == "/" then return path end
  local cwd = os.getenv("PWD")
  if not cwd or cwd:sub(1, 1) ~= "/" then return path end
  path = path:gsub("^%./", "")
  return storage.join(cwd, path)
end

-- text with the folders given (and the player's data folder) left out
-- of the paths it holds: "/games/cave/main3.lua:5:" reads "main3.lua:5:".
function storage.short_paths(text, dirs)
  local list = { DATADIR }
  for _, d in ipairs(dirs or {}) do list[#list + 1] = d end
  for _, d in ipairs(list) do
    if type(d) == "string" and d ~= "" then
      local prefix = d:sub(-1) == "/" and d or (d .. "/")
      local parts, pos = {}, 1
      while true do
        local s, e = text:find(prefix, pos, true)
        if not s then break end
        parts[#parts + 1] = text:sub(pos, s - 1)
        pos = e + 1
      end
      parts[#parts + 1] = text:sub(pos)
      text = table.concat(parts)
    end
  end
  return text
end

function storage.basename(path)
  return (path:gsub("/+$", ""):match("([^/]*)$"))
end

function storage.dirname(path)
  return path:gsub("/+$", ""):match("^(.*)/[^/]*$") or "."
end

-- Makes a folder and its missing parents.
function storage.mkdir_p(path)
  local sofar = ""
  for part in path:gmatch("[^/]+") do
    sofar = sofar .. "/" .. part
    if not system.mkdir(sofar) then return false end
  end
  return true
end

function storage.exists(path)
  local f = io.open(path, "rb")
  if f then f:close() return true end
  return false
end

function storage.is_dir(path)
  return system.readdir(path) ~= nil
end

function storage.read_file(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local s = f:read("*a")
  f:close()
  return s
end

-- Writes the whole file or nothing: a temporary file beside it is renamed
-- over the old one only once it is complete.
function storage.write_file(path, text)
  local tmp = path .. ".tmp"
  local f, err = io.open(tmp, "wb")
  if not f then return nil, err end
  local ok, werr = f:write(text)
  local cok = f:close()
  if not ok or not cok then
    os.remove(tmp)
    return nil, werr or "write failed"
  end
  local rok, rerr = os.rename(tmp, path)
  if not rok then os.remove(tmp) return nil, rerr end
  return true
end

function storage.append_file(path, text)
  local f = io.open(path, "ab")
  if not f then return false end
  f:write(text)
  f:close()
  return true
end

-- Plain data files (settings, per-game state, the library index), in the
-- one format the story kit's saves use too: read by a parser that runs
-- nothing, so a hostile file can neither call anything nor loop.
-- Returns the value, or nil and a reason.
function storage.load_file(path)
  local f = io.open(path, "rb")
  if not f then return nil, "missing" end
  local text = f:read(plaindata.MAX_BYTES + 1) or ""
  f:close()
  return plaindata.read(text)
end

function storage.save_file(path, value)
  local text, err = plaindata.write(value)
  if not text then return nil, err end
  storage.mkdir_p(storage.dirname(path))
  return storage.write_file(path, "return " .. text .. "\n")
end

-- A folder name for a game's own files (history, saves, autosave): its
-- file name made safe, and a hash of its full path so two games of the
-- same name do not share.
function storage.game_key(path)
  local h = 5381
  for i = 1, #path do h = (h * 33 + path:byte(i)) % 4294967296 end
  local name = storage.basename(path):gsub("%.gpk$", ""):gsub("[^%w%-_]", "_")
  if name == "" then name = "game" end
  return string.format("%s-%08x", name:sub(1, 40), h)
end

return storage
