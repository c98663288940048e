-- The player's services to a story library (data/plumekit/services.lua,
-- used by plumekit and zplay): sealed by the first configure, saves only
-- through the guarded file functions given, written beside and renamed
-- over so that a failed write keeps the old save, read with a size cap.
local support = require("support")

local dir = support.source .. "/data/plumekit"
local services = assert(loadfile(dir .. "/services.lua"))(dir)
local saves = support.tmpdir()

-- File functions that log what they are asked, and can fail a rename.
local log, fail_rename = {}, false
local files = {
  open = function(path, mode) log[#log + 1] = "open " .. path:match("[^/]*$") return io.open(path, mode) end,
  rename = function(a, b)
    if fail_rename then return nil, "renaming refused" end
    return os.rename(a, b)
  end,
  remove = function(path) log[#log + 1] = "remove " .. path:match("[^/]*$") return os.remove(path) end,
}

local s = services.new()
local reported = {}
assert(s.path("x") == nil, "no save folder before configure")
s.configure({ savedir = saves, files = files, report = function(m) reported[#reported + 1] = m end })
local ok, err = pcall(s.configure, { savedir = "/tmp/elsewhere" })
assert(not ok and err:find("already configured", 1, true), "a second configure is refused: " .. tostring(err))
assert(s.savedir() == saves, "and changes nothing")

-- Paths: the save name checked, the extension given or ".sav".
assert(s.path("my game") == saves .. "/my game.sav", s.path("my game"))
assert(s.path("data", ".aux") == saves .. "/data.aux")
local none, why = s.path("")
assert(not none and why == "A save needs a name.", tostring(why))

-- Writes go beside and are renamed over; a failed rename keeps the old save.
local path = s.path("one")
assert(s.write(path, "first"))
assert(support.read(path) == "first" and log[1] == "open one.sav.tmp", table.concat(log, ", "))
fail_rename = true
local written, werr = s.write(path, "second")
assert(not written and werr == "renaming refused", tostring(werr))
assert(support.read(path) == "first", "the old save is kept")
assert(support.read(path .. ".tmp") == nil and log[#log] == "remove one.sav.tmp", "the partial file is removed")

-- Reads: the bytes, or why not.
assert(s.read(path, 5) == "first")
assert(select(2, s.read(path, 4)) == "too large")
assert(select(2, s.read(saves .. "/none.sav", 10)) == "missing")

s.report("boom")
assert(reported[1] == "boom")
services.new().report("no report given: nothing happens")

support.remove_tree(saves)
print("shared_services: ok")
