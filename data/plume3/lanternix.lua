-- lanternix.lua: the player's own script in every game's engine state. It
-- runs after the story library and before the game, and
--  * keeps the raw core_eval to itself and offers games a few named
--    services instead (lanternix.title, lanternix.speak, lanternix.theme);
--  * tells the library where saves go and which markup the player shows;
--  * unless the game was started in trusted (debug) mode, limits what the
--    game's scripts can do: files only in the game's folder and the save
--    folder, no programs, no native code, no ffi, no bytecode.
-- The player's front end (data/core) may answer through its module table:
-- core.engine_query(key) for "savedir", "markup" and "theme", and
-- core.engine_service(name, text) for "title" and "speak".

local trusted = DEBUG == true
local raw_eval = core_eval
local format, type, pcall, error = string.format, type, pcall, error
local realpath = parlour_realpath
local io_open, os_getenv = io.open, os.getenv
local stderr = io.stderr

-- The host ----------------------------------------------------------------

-- Runs host code and returns its first value; game text only ever reaches
-- the host as a quoted string literal inside that code.
local function host(code)
  if type(raw_eval) ~= "function" then return nil end
  local ok, done, value = pcall(raw_eval, code)
  if ok and done then return value end
  return nil
end

local function ask_front_end(key)
  return host(format("local c = package.loaded.core if type(c) == 'table' and " ..
    "type(c.engine_query) == 'function' then return c.engine_query(%q) end", key))
end

local function service(name, text, fallback)
  text = tostring(text == nil and "" or text)
  return host(format("local c = package.loaded.core if type(c) == 'table' and " ..
    "type(c.engine_service) == 'function' then return c.engine_service(%q, %q) end %s",
    name, text, fallback and format(fallback, text) or ""))
end

lanternix = {
  title = function(text) service("title", text, "if system and system.title then system.title(%q) end") end,
  speak = function(text) service("speak", text, "if system and system.speak then system.speak(%q) end") end,
  theme = function()
    local t = ask_front_end("theme")
    if type(t) == "string" then return t end
  end,
  trusted = trusted,
}

-- Paths -------------------------------------------------------------------

local function dirname(path) return path:match("^(.*)/[^/]*$") or "." end
local function basename(path) return path:match("([^/]*)/*$") end

local function resolved(path)
  if type(path) ~= "string" or path == "" then return nil end
  return realpath(path:gsub("\\", "/"))
end

local roots = {}   -- resolved folders a game may use

local function add_root(path)
  local full = resolved(path)
  if full and full ~= "/" then roots[#roots + 1] = full end
end

local function allowed(path)
  local full = resolved(path)
  if not full then return false end
  for _, r in ipairs(roots) do
    if full == r or full:sub(1, #r + 1) == r .. "/" then return true end
  end
  return false
end

-- The entries of a game archive, read from its directory, for telling
-- which script names dofile will take from the archive.
local function archive_entries(path)
  local f = io_open(path, "rb")
  if not f then return nil end
  local head = f:read(8)
  if not head or #head < 8 or head:sub(1, 4) ~= "GPK1" then f:close(); return nil end
  local b1, b2, b3, b4 = head:byte(5, 8)
  local size = b1 + b2 * 256 + b3 * 65536 + b4 * 16777216
  local dir = f:read(size) or ""
  f:close()
  local entries, pos = {}, 1
  while pos <= #dir do
    local n = dir:byte(pos)
    local name = dir:sub(pos + 1, pos + n)
    local o1, o2, o3, o4 = dir:byte(pos + n + 1, pos + n + 4)
    if not o4 then break end
    if entries[name] == nil then
      entries[name] = { offset = o1 + o2 * 256 + o3 * 65536 + o4 * 16777216, archive = path }
    end
    pos = pos + n + 9
  end
  return entries
end

-- Save folder ---------------------------------------------------------------

local function default_savedir(game_name)
  local base = os_getenv("XDG_DATA_HOME")
  if not base or base == "" then
    local home = os_getenv("HOME")
    if not home or home == "" then return nil end
    base = home .. "/.local/share"
  end
  local name = game_name:gsub("%.gpk$", ""):gsub("[^%w_%-]", "_")
  return base .. "/lanternix/saves/" .. name
end

-- Makes every missing folder of the path through the host.
local function make_folders(path)
  local so_far = ""
  for part in path:gmatch("[^/]+") do
    so_far = so_far .. "/" .. part
    host(format("if system and system.mkdir then return system.mkdir(%q) end", so_far))
  end
end

-- Markup the front end shows.
local function set_markup()
  local shown = ask_front_end("markup")
  if type(shown) ~= "string" or not plume.features then return end
  for name in pairs(plume.features) do plume.features[name] = false end
  for name in shown:gmatch("[%a]+") do plume.features[name] = true end
end

-- Protection ----------------------------------------------------------------

local function refuse(what)
  return function()
    error(what .. " is not allowed for games (start the game in trusted mode to allow it)", 2)
  end
end

local function outside(path)
  return nil, tostring(path) .. ": games may only use files in their own folder and the save folder"
end

local archive = {}   -- archive entries the game's dofile may read

-- Refuses compiled (binary) chunks, which LuaJIT does not check.
local function is_bytecode_file(path)
  local f = io_open(path, "rb")
  if not f then return false end
  local first = f:read(1)
  f:close()
  return first == "\27"
end

local function is_bytecode_entry(entry)
  local f = io_open(entry.archive, "rb")
  if not f then return false end
  f:seek("set", entry.offset)
  local first = f:read(1)
  f:close()
  return first == "\27"
end

local function protect()
  -- Files.
  local raw = { open = io.open, lines = io.lines, input = io.input, output = io.output }
  io.open = function(path, mode)
    if not allowed(path) then return outside(path) end
    return raw.open(path, mode)
  end
  io.lines = function(path, ...)
    if path ~= nil and not allowed(path) then error(select(2, outside(path)), 2) end
    return raw.lines(path, ...)
  end
  io.input = function(file)
    if type(file) == "string" and not allowed(file) then error(select(2, outside(file)), 2) end
    return raw.input(file)
  end
  io.output = function(file)
    if type(file) == "string" and not allowed(file) then error(select(2, outside(file)), 2) end
    return raw.output(file)
  end
  io.popen = refuse("io.popen (running a program)")
  io.tmpfile = refuse("io.tmpfile (a file outside the game's folders)")

  -- Programs and the rest of os.
  local raw_remove, raw_rename, raw_setlocale = os.remove, os.rename, os.setlocale
  os.execute = refuse("os.execute (running a program)")
  os.exit = refuse("os.exit (ending the player)")
  os.tmpname = refuse("os.tmpname (a file outside the game's folders)")
  os.getenv = function() return nil end
  os.remove = function(path)
    if not allowed(path) then return outside(path) end
    return raw_remove(path)
  end
  os.rename = function(from, to)
    if not allowed(from) then return outside(from) end
    if not allowed(to) then return outside(to) end
    return raw_rename(from, to)
  end
  os.setlocale = function(locale, ...)
    if locale ~= nil then error("os.setlocale is not allowed for games: it changes the whole player", 2) end
    return raw_setlocale(nil, ...)
  end

  -- Native code and ffi.
  package.loadlib = function() return nil, "loading native code is not allowed for games", "absent" end
  package.cpath = ""
  for _, name in ipairs({ "ffi", "jit.util", "jit.profile" }) do
    package.preload[name] = nil
    package.loaded[name] = nil
  end
  if jit then jit.attach = nil; jit.util = nil end

  -- Lua chunks: text only, and files only from the allowed folders (and
  -- the library's own folders, for require).
  local raw_load, raw_loadstring, raw_loadfile = load, loadstring, loadfile
  local lib_root = resolved(dirname(parlour_plumepath()))
  local function text_only(f, err)
    if not f and type(err) == "string" and err:find("wrong mode", 1, true) then
      err = "compiled chunks are not allowed for games"
    end
    return f, err
  end
  load = function(chunk, name, _, env) return text_only(raw_load(chunk, name, "t", env)) end
  loadstring = function(chunk, name) return text_only(raw_loadstring(chunk, name, "t")) end
  loadfile = function(path)
    if path == nil then return nil, "loadfile needs a file name" end
    if not allowed(path) then return outside(path) end
    return text_only(raw_loadfile(path, "t"))
  end
  local function lua_searcher(name)
    local tried = {}
    for template in package.path:gmatch("[^;]+") do
      local path = template:gsub("%?", (name:gsub("%.", "/")))
      local full = resolved(path)
      local ok = allowed(path) or (full and lib_root and full:sub(1, #lib_root + 1) == lib_root .. "/")
      if ok then
        local f = io_open(path, "rb")
        if f then
          f:close()
          local chunk, err = raw_loadfile(path, "t")
          if not chunk then error(err, 2) end
          return chunk
        end
      end
      tried[#tried + 1] = "\n\tno file '" .. path .. "'"
    end
    return table.concat(tried)
  end
  package.loaders[2] = lua_searcher
  for i = #package.loaders, 3, -1 do package.loaders[i] = nil end

  local function guarded_loader(raw_do, encoded)
    return function(name)
      if type(name) ~= "string" then return raw_do(name) end
      local entry = archive[name:lower():gsub("\\", "/")]
      if entry then
        if not encoded and is_bytecode_entry(entry) then error(name .. ": compiled chunks are not allowed for games", 2) end
      else
        if not allowed(name) then error(select(2, outside(name)), 2) end
        if not encoded and is_bytecode_file(name) then error(name .. ": compiled chunks are not allowed for games", 2) end
      end
      return raw_do(name)
    end
  end
  dofile = guarded_loader(dofile, false)
  if doencfile then doencfile = guarded_loader(doencfile, true) end

  if parlour_readdir then
    local raw_readdir = parlour_readdir
    parlour_readdir = function(path)
      if not allowed(path) then error(select(2, outside(path)), 2) end
      return raw_readdir(path)
    end
  end

  -- debug: only what cannot reach another function's locals, upvalues or
  -- the registry (where the raw functions live).
  local raw_getinfo = debug.getinfo
  for _, name in ipairs({ "getupvalue", "setupvalue", "upvalueid", "upvaluejoin", "getlocal", "setlocal",
    "getregistry", "sethook", "gethook", "setmetatable", "setfenv", "debug" }) do
    debug[name] = nil
  end
  debug.getinfo = function(...)
    local info = raw_getinfo(...)
    if type(info) == "table" then info.func = nil end
    return info
  end

  core_eval = function()
    error("core_eval is not allowed for games (the player keeps it); games use lanternix.title, lanternix.speak and lanternix.theme", 2)
  end
end

-- Start ---------------------------------------------------------------------

-- The game's folder is known once the engine has entered it, which is when
-- the library's init runs, just before the game's main script.
local library_init = plume.init
local started = false

function plume:init(...)
  if not started then
    started = true
    local game_path = parlour_gamepath and parlour_gamepath() or "."
    local entries = archive_entries(game_path)
    local savedir = ask_front_end("savedir")
    local prepare
    if entries then
      -- The game is an archive: it has no folder of its own on disk.
      for k, v in pairs(entries) do archive[k] = v end
    else
      add_root(game_path)
      for k, v in pairs(archive_entries(game_path .. "/data.gpk") or {}) do archive[k] = v end
    end
    if type(savedir) ~= "string" or savedir == "" then
      savedir = default_savedir(basename(game_path) or "game")
      prepare = savedir and function() make_folders(savedir) end
    end
    if savedir then add_root(savedir) end
    set_markup()
    if plume.configure then
      plume.configure({
        savedir = savedir, prepare = prepare,
        report = function(msg)
          host(format("if parlour and parlour.error then parlour.error(%q) end", tostring(msg)))
        end,
      })
    end
    if not trusted then protect() end
  end
  return library_init(self, ...)
end
