-- lanternix.lua: the player's own script in every game's engine state. It
-- runs after the story library and before the game, and
--  * keeps the raw core_eval to itself and offers games a few named
--    services instead (lanternix.title, lanternix.speak, lanternix.theme);
--  * tells the library where saves go and which markup the player shows;
--  * unless the game was started in trusted (debug) mode, limits what the
--    game's scripts can do: files only in the game's folder and the save
--    folder, no programs, no native code, no ffi, no bytecode.
-- The player's front end (data/core) may answer through its module table:
-- core.engine_query(key) for "savedir", "markup", "theme", "seed" (the
-- random seed to start with) and "trace_files" (true: tell it every file
-- the game reads), and core.engine_service(name, text) for "title",
-- "speak", "opened" and "missing" (a file the game read or could not find).
-- In trusted mode the command "@lua CODE" runs CODE for the player's
-- console and answers with its results as plain text.

local trusted = DEBUG == true
local raw_eval = core_eval
local format, type, pcall, error, tostring, select = string.format, type, pcall, error, tostring, select
local concat = table.concat
local realpath = parlour_realpath
local io_open = io.open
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

-- The game's print goes to the front end (the replay keeps it apart from
-- the transcript), or to standard error when the front end does not take it.
local stderr_write = stderr.write
local function game_print(...)
  local parts = {}
  for i = 1, select("#", ...) do
    local text = tostring((select(i, ...)))
    if type(text) ~= "string" then error("'tostring' must return a string to 'print'", 2) end
    parts[i] = text
  end
  local text = concat(parts, "\t") .. "\n"
  if service("output", text) ~= true then stderr_write(stderr, text) end
end
print = game_print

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
  -- Standard output is the front end's (the replay's transcript): the
  -- game's writes to it go to standard error.
  io.stdout = stderr
  raw.output(stderr)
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

-- File tracing --------------------------------------------------------------

-- "." and ".." and doubled slashes taken out of an absolute path, by its
-- text alone (a missing file can not be resolved).
local function normalise(path)
  local parts = {}
  for part in path:gmatch("[^/]+") do
    if part == ".." then parts[#parts] = nil
    elseif part ~= "." then parts[#parts + 1] = part end
  end
  return "/" .. table.concat(parts, "/")
end

-- Tells the front end about every file of the game's folder the game
-- reads (for lanternix-pack --report). Wraps the functions the game sees,
-- protected or not; the probes use the raw io.open and only ever look
-- inside the game's folder.
local function trace_files(root)
  local function inside(path)
    if type(path) ~= "string" or path == "" then return nil end
    path = path:gsub("\\", "/")
    if path:sub(1, 1) ~= "/" then path = root .. "/" .. path end
    path = normalise(path)
    if path:sub(1, #root + 1) ~= root .. "/" then return nil end
    return path
  end
  local function exists(path)
    local f = io_open(path, "rb")
    if f then f:close() end
    return f ~= nil
  end
  local function tell(path, found)
    local full = inside(path)
    if not full then return end
    if found == nil then found = exists(full) end
    service(found and "opened" or "missing", full)
  end
  local raw = { open = io.open, lines = io.lines, loadfile = loadfile, dofile = dofile, doencfile = doencfile }
  io.open = function(path, mode, ...)
    local f, err, code = raw.open(path, mode, ...)
    -- Files written are made by the game; only reads count.
    if mode == nil or (type(mode) == "string" and mode:sub(1, 1) == "r") then tell(path, f ~= nil) end
    return f, err, code
  end
  io.lines = function(path, ...)
    if path ~= nil then tell(path) end
    return raw.lines(path, ...)
  end
  loadfile = function(path, ...)
    if path ~= nil then tell(path) end
    return raw.loadfile(path, ...)
  end
  local function traced_loader(raw_do)
    return function(name, ...)
      if type(name) == "string" then
        if archive[name:lower():gsub("\\", "/")] then tell(name, true) else tell(name) end
      end
      return raw_do(name, ...)
    end
  end
  dofile = traced_loader(raw.dofile)
  if raw.doencfile then doencfile = traced_loader(raw.doencfile) end
  local searcher = package.loaders[2]
  package.loaders[2] = function(name)
    local found = searcher(name)
    if type(found) == "function" then
      -- The searcher took the first file of package.path that exists.
      for template in package.path:gmatch("[^;]+") do
        local path = template:gsub("%?", (name:gsub("%.", "/")))
        if exists(path) then tell(path, true) break end
      end
    end
    return found
  end
end

-- Console -------------------------------------------------------------------

-- A value as text for the console: tables show their fields (one a line
-- at the top, inline below), functions and other objects their kind.
local function inspect(v, depth, seen)
  local t = type(v)
  if t == "string" then
    if #v > 300 then v = v:sub(1, 300) .. "..." end
    return (format("%q", v):gsub("\\\n", "\\n"))
  end
  if t ~= "table" then return tostring(v) end
  if seen[v] then return "{...}" end
  if depth >= 3 then return "{...}" end
  seen[v] = true
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b)
    if type(a) == type(b) and (type(a) == "number" or type(a) == "string") then return a < b end
    return type(a) < type(b)
  end)
  local parts = {}
  for i, k in ipairs(keys) do
    if i > 60 then parts[#parts + 1] = "..." break end
    local key = (type(k) == "string" and k:match("^[%a_][%w_]*$")) and k or ("[" .. inspect(k, 3, seen) .. "]")
    parts[#parts + 1] = key .. " = " .. inspect(v[k], depth + 1, seen)
  end
  seen[v] = nil
  if #parts == 0 then return "{}" end
  if depth == 0 then return "{\n  " .. table.concat(parts, ",\n  ") .. ",\n}" end
  return "{ " .. table.concat(parts, ", ") .. " }"
end

-- Runs one console line: an expression shows its values, a statement
-- runs. Returns the text and whether it ran without an error.
local function console(code)
  local chunk = loadstring("return " .. code, "=console")
  if not chunk then
    local err
    chunk, err = loadstring(code, "=console")
    if not chunk then return "error: " .. tostring(err), false end
  end
  local results = { xpcall(chunk, function(e) return debug.traceback(tostring(e), 2) end) }
  if not results[1] then return "error: " .. tostring(results[2]), false end
  local n = table.maxn(results)
  if n <= 1 then return "ok", true end
  local parts = {}
  for i = 2, n do parts[#parts + 1] = inspect(results[i], 0, {}) end
  return table.concat(parts, ", "), true
end

local function add_console()
  if type(iface) ~= "table" or type(iface.cmd) ~= "function" then return end
  local library_cmd = iface.cmd
  iface.cmd = function(self, text, ...)
    if type(text) == "string" and text:sub(1, 5) == "@lua " then return console(text:sub(6)) end
    return library_cmd(self, text, ...)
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
    -- Replays and the turn timeline start every engine from the same seed.
    local seed = ask_front_end("seed")
    if type(seed) == "number" and parlour_srandom then parlour_srandom(seed) end
    if entries then
      -- The game is an archive: it has no folder of its own on disk.
      for k, v in pairs(entries) do archive[k] = v end
    else
      add_root(game_path)
      for k, v in pairs(archive_entries(game_path .. "/data.gpk") or {}) do archive[k] = v end
    end
    -- The front end makes the save folder and gives it; without one the
    -- game can not save.
    if type(savedir) ~= "string" or savedir == "" then savedir = nil end
    if savedir then add_root(savedir) end
    set_markup()
    if not trusted then protect() end
    if plume.configure then
      plume.configure({
        savedir = savedir,
        -- Saves go through the same folder check as the game's own files.
        files = { open = io.open, rename = os.rename, remove = os.remove },
        report = function(msg)
          host(format("if parlour and parlour.error then parlour.error(%q) end", tostring(msg)))
        end,
      })
    end
    if not entries and ask_front_end("trace_files") == true then trace_files(game_path) end
    if trusted then add_console() end
  end
  return library_init(self, ...)
end
