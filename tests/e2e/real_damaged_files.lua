-- A game's own files damaged between two visits: the player says so, keeps
-- the damaged file, and loses no progress it could keep. A damaged state
-- file (history, saves list, last screen) still resumes from the autosave;
-- a damaged autosave starts the story again, keeps the file as a save the
-- restore menu lists, and is not written over.
local drive = require("drive")
local storage = require("storage")
local S = drive.start()
local app = drive.app

local function open()
  drive.type("lighthouse")
  drive.key("return")
  assert(S.screen == "game", S.panel and S.panel.text)
end

local function errors()
  local out = {}
  for _, b in ipairs(S.tr.blocks) do
    if b.role == "error" then out[#out + 1] = drive.transcript_text(_):match("^[^\n]*") end
  end
  return table.concat(out, "\n")
end

open()
drive.command("w")
local state_dir, save_dir = S.session.state_dir, S.session.save_dir
app.close_game()

-- The state file is garbage: reported, kept aside, and the story resumes.
assert(storage.write_file(state_dir .. "/state.lua", "return { history = { \"w\" ,, } garbage"))
open()
assert(S.status:find("Keeper's Cottage", 1, true) and S.status:find("Turns: 1", 1, true), "resumed: " .. S.status)
assert(errors():find("could not be read", 1, true), "the damaged state file is reported:\n" .. drive.transcript_text())
local kept
for _, f in ipairs(system.readdir(state_dir) or {}) do
  if f:find("^state%-damaged%-") then kept = storage.read_file(state_dir .. "/" .. f) end
end
assert(kept and kept:find("garbage", 1, true), "the damaged file is kept as it was")
drive.command("e")
app.close_game()

-- The autosave is garbage: reported, kept as a listed save, a new start.
local garbage = "-- not a save\nreturn { lanternix_save = 1, changes = "
assert(storage.write_file(save_dir .. "/autosave.sav", garbage))
open()
assert(S.status:find("Turns: 0", 1, true), "a new start: " .. S.status)
assert(errors():find("could not be loaded", 1, true), "the damaged autosave is reported:\n" .. drive.transcript_text())
local aside
for _, sv in ipairs(S.session:list_saves()) do
  if sv.name:find("^autosave %(not loaded") then aside = sv.name end
end
assert(aside, "the damaged autosave is listed as a save")
drive.command("w")
assert(S.status:find("Turns: 1", 1, true), S.status)
local file = save_dir .. "/" .. require("savename").file(aside) .. ".sav"
assert(storage.read_file(file) == garbage, "the damaged autosave is kept unchanged")
print("real_damaged_files: ok")
