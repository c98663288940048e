-- The protection of untrusted games: files only in the game's folder and
-- the save folder (the engine's file guard, parlour_protect, which checks
-- and opens in C), no programs, no native code, no ffi, no compiled
-- chunks, no access to other functions' locals, upvalues or the registry,
-- and no standard output (it belongs to the front end). Everything the
-- functions left to the game call was taken before the game's first line,
-- so a game that replaces globals or the string functions changes nothing
-- here.
local type, error, ipairs = type, error, ipairs
local find = string.find
local protect_files = parlour_protect

-- Turns the protection on; folders lists the folders the game may use.
return function(folders)
  local function refuse(what)
    return function()
      error(what .. " is not allowed for games (start the game in trusted mode to allow it)", 2)
    end
  end

  -- Standard output is the front end's (the replay's transcript): the
  -- game's writes to it go to standard error.
  io.stdout = io.stderr
  io.output(io.stderr)

  -- Files: open, lines, input, output, remove, rename, loadfile, require,
  -- dofile, doencfile, parlour_readdir and parlour_realpath, in C.
  protect_files(folders)
  io.popen = refuse("io.popen (running a program)")
  io.tmpfile = refuse("io.tmpfile (a file outside the game's folders)")

  -- Programs and the rest of os.
  local raw_setlocale = os.setlocale
  os.execute = refuse("os.execute (running a program)")
  os.exit = refuse("os.exit (ending the player)")
  os.tmpname = refuse("os.tmpname (a file outside the game's folders)")
  os.getenv = function() return nil end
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
  -- Only the preload table and the guarded Lua searcher find modules.
  for i = #package.loaders, 3, -1 do package.loaders[i] = nil end

  -- Lua chunks: text only.
  local raw_load, raw_loadstring = load, loadstring
  local function text_only(f, err)
    if not f and type(err) == "string" and find(err, "wrong mode", 1, true) then
      err = "compiled chunks are not allowed for games"
    end
    return f, err
  end
  load = function(chunk, name, _, env) return text_only(raw_load(chunk, name, "t", env)) end
  loadstring = function(chunk, name) return text_only(raw_loadstring(chunk, name, "t")) end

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
