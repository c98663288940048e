-- lanternix.lua: the player's own script in every game's engine state. It
-- runs after the story library and before the game, and
--  * keeps the raw core_eval to itself and offers games a few named
--    services instead (lanternix.title, lanternix.speak, lanternix.theme);
--  * tells the library where saves go and which markup the player shows;
--  * unless the game was started in trusted (debug) mode, limits what the
--    game's scripts can do: files only in the game's folder and the save
--    folder, no programs, no native code, no ffi, no bytecode.
-- Its parts live in lanternix/: host.lua (the link to the front end, whose
-- questions and services docs/frontend-services.md describes), protect.lua,
-- trace.lua (files the game reads, for lanternix-pack --report) and
-- console.lua (trusted mode's "@lua CODE").

local trusted = DEBUG == true
local type, pairs, pcall, error, loadfile = type, pairs, pcall, error, loadfile
local dir = debug.getinfo(1, "S").source:match("^@(.*)/[^/]*$") or "."

local function part(name, ...)
  local chunk, err = loadfile(dir .. "/lanternix/" .. name .. ".lua", "t")
  if not chunk then error(err, 0) end
  return chunk(...)
end

local link = part("host")
local protect = part("protect")
local trace_files = part("trace")
local add_console = part("console")
local realpath, readdir = parlour_realpath, parlour_readdir

print = link.print
lanternix = link.services(trusted)

-- Markup the front end shows.
local function set_markup()
  local shown = link.ask("markup")
  if type(shown) ~= "string" or not plume.features then return end
  for name in pairs(plume.features) do plume.features[name] = false end
  for name in shown:gmatch("[%a]+") do plume.features[name] = true end
end

-- The game's folder (resolved), or nil for a game packed as one archive,
-- which has no folder of its own on disk.
local function game_folder(path)
  local ok, _, handle = pcall(readdir, path)
  if not ok then return nil end
  handle:close()
  return realpath(path)
end

-- The game's folder is known once the engine has entered it, which is when
-- the library's init runs, just before the game's main script.
local library_init = plume.init
local started = false

function plume:init(...)
  if not started then
    started = true
    local folder = game_folder(parlour_gamepath and parlour_gamepath() or ".")
    -- The front end makes the save folder and gives it; without one the
    -- game can not save.
    local savedir = link.ask("savedir")
    if type(savedir) ~= "string" or savedir == "" then savedir = nil end
    -- Replays and the turn timeline start every engine from the same seed.
    local seed = link.ask("seed")
    if type(seed) == "number" and parlour_srandom then parlour_srandom(seed) end
    set_markup()
    if not trusted then
      local folders = {}
      if folder then folders[#folders + 1] = folder end
      if savedir then folders[#folders + 1] = savedir end
      protect(folders)
    end
    if plume.configure then
      plume.configure({
        savedir = savedir, report = link.report,
        -- Saves go through the same folder check as the game's own files.
        files = { open = io.open, rename = os.rename, remove = os.remove },
      })
    end
    if folder and link.ask("trace_files") == true then
      trace_files(folder, function(kind, path) link.service(kind, path) end)
    end
    if trusted then add_console(iface) end
  end
  return library_init(self, ...)
end
