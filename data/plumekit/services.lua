-- What the player gives a story library once, before the story runs
-- (lanternix.lua calls the library's configure): the save folder, the error
-- report and the guarded file functions (io.open, os.rename and os.remove as
-- the game has them, so saves go through the same folder check as
-- everything the game does; without them the globals). Sealed after the
-- first call: a game must not be able to point the library's file writes
-- somewhere else. And the save files in that folder, for every library:
-- their paths, written beside and renamed over, read back with a size cap.
-- Loaded by kit.lua and zplay/plume.lua with the plumekit folder as the
-- argument.
local dir = ...
local save_file_name = assert(loadfile(dir .. "/savename.lua", "t"))(dir).file

local services = {}

function services.new()
  local S = {}
  local savedir, report, guarded = nil, nil, nil
  local configured = false

  function S.configure(opts)
    if configured then error("the library is already configured", 2) end
    configured = true
    if type(opts) ~= "table" then return end
    if type(opts.savedir) == "string" and opts.savedir ~= "" then savedir = opts.savedir end
    if type(opts.report) == "function" then report = opts.report end
    local f = opts.files
    if type(f) == "table" and type(f.open) == "function" and type(f.rename) == "function"
        and type(f.remove) == "function" then
      guarded = { open = f.open, rename = f.rename, remove = f.remove }
    end
  end

  function S.savedir() return savedir end

  -- Passes an error message to the player (--debug shows it); never fails.
  function S.report(message)
    if report then pcall(report, message) end
  end

  function S.files()
    return guarded or { open = io.open, rename = os.rename, remove = os.remove }
  end

  -- The file of a save name in the save folder (extension ".sav" unless
  -- given), or nil and why not.
  function S.path(name, extension)
    local file, why = save_file_name(name)
    if not file then return nil, why end
    if not savedir then return nil, "Saving is not available: the player gave no save folder." end
    return savedir .. "/" .. file .. (extension or ".sav")
  end

  -- Written beside and renamed over: a failed write never eats a save.
  -- true, or nil and why.
  function S.write(path, bytes)
    local fs = S.files()
    local tmp = path .. ".tmp"
    local f, err = fs.open(tmp, "wb")
    if not f then return nil, err end
    local ok, werr = f:write(bytes)
    f:close()
    if not ok then
      fs.remove(tmp)
      return nil, werr
    end
    local renamed, rerr = fs.rename(tmp, path)
    if not renamed then
      fs.remove(tmp)
      return nil, rerr
    end
    return true
  end

  -- The bytes of a file, or nil and "missing" or "too large".
  function S.read(path, max_bytes)
    local f = S.files().open(path, "rb")
    if not f then return nil, "missing" end
    local bytes = f:read(max_bytes + 1) or ""
    f:close()
    if #bytes > max_bytes then return nil, "too large" end
    return bytes
  end

  return S
end

return services
