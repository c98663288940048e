-- File tracing, for lanternix-pack --report: tells the front end every
-- file of the game's folder the game reads ("opened") or looks for and
-- lacks ("missing"), by its absolute path. Wraps the functions the game
-- sees, guarded or not; the probes go through the same functions and only
-- ever look inside the game's folder. Everything used after the game's
-- first line was taken before it.
local type, tostring = type, tostring
local sub, gsub, gmatch = string.sub, string.gsub, string.gmatch
local concat, rawget = table.concat, rawget
local archive_has = parlour_archive_has

-- "." and ".." and doubled slashes taken out of an absolute path, by its
-- text alone (a missing file can not be resolved).
local function normalise(path)
  local parts = {}
  for part in gmatch(path, "[^/]+") do
    if part == ".." then parts[#parts] = nil
    elseif part ~= "." then parts[#parts + 1] = part end
  end
  return "/" .. concat(parts, "/")
end

-- root: the game's folder, resolved; tell(kind, path) tells the front end.
return function(root, tell_front_end)
  local open, lines, loadfile_, dofile_, doencfile_ = io.open, io.lines, loadfile, dofile, doencfile
  local close = io.stderr.close
  local searcher = package.loaders[2]
  local package_table = package

  -- The absolute path of a file in the game's folder, or nil.
  local function inside(path)
    if type(path) ~= "string" or path == "" then return nil end
    path = gsub(path, "\\", "/")
    if sub(path, 1, 1) ~= "/" then path = root .. "/" .. path end
    path = normalise(path)
    if sub(path, 1, #root + 1) ~= root .. "/" then return nil end
    return path
  end
  local function exists(path)
    local f = open(path, "rb")
    if f then close(f) end
    return f ~= nil
  end
  local function tell(path, found)
    local full = inside(path)
    if not full then return end
    if found == nil then found = exists(full) end
    tell_front_end(found and "opened" or "missing", full)
  end

  io.open = function(path, mode, ...)
    local f, err, code = open(path, mode, ...)
    -- Files written are made by the game; only reads count.
    if mode == nil or (type(mode) == "string" and sub(mode, 1, 1) == "r") then tell(path, f ~= nil) end
    return f, err, code
  end
  io.lines = function(path, ...)
    if path ~= nil then tell(path) end
    return lines(path, ...)
  end
  loadfile = function(path, ...)
    if path ~= nil then tell(path) end
    return loadfile_(path, ...)
  end
  local function traced_loader(raw_do)
    return function(name, ...)
      if type(name) == "string" then
        if archive_has(name) then tell(name, true) else tell(name) end
      end
      return raw_do(name, ...)
    end
  end
  dofile = traced_loader(dofile_)
  if doencfile_ then doencfile = traced_loader(doencfile_) end
  package.loaders[2] = function(name)
    local found = searcher(name)
    if type(found) == "function" then
      -- The searcher took the first file of package.path that exists.
      local file = gsub(tostring(name), "%.", "/")
      local templates = rawget(package_table, "path")
      for template in gmatch(type(templates) == "string" and templates or "", "[^;]+") do
        local full = inside((gsub(template, "%?", function() return file end)))
        if full and exists(full) then tell(full, true) break end
      end
    end
    return found
  end
end
