-- Save names through the menu with the real story library: the suggested
-- name, spaces, accents and punctuation are kept as typed; a name that
-- looks like a path stays a save in the save folder; an empty name keeps
-- the dialog open with the reason; every save is listed and restored by
-- the name shown.
local drive = require("drive")
local storage = require("storage")
local S = drive.start()

drive.type("lighthouse")
drive.key("return")
assert(S.screen == "game", S.panel and S.panel.text)
local save_dir = S.session.save_dir

local function save_as(name)
  drive.key("escape") drive.menu_focus("Save…") drive.key("return")
  if name then
    drive.key("u", "left ctrl")
    drive.type(name)
  end
  drive.key("return")
end

-- The suggested name, as it stands.
save_as(nil)
assert(not S.menu, "saving under the suggested name closes the dialog")
assert(S.session.state.saves[1] and S.session.state.saves[1].name == "Save 1", "saved as Save 1")
assert(drive.transcript_text(#S.tr.blocks):find("Saved as “Save 1”", 1, true), drive.transcript_text(#S.tr.blocks))

-- Names a player may type, kept as typed; each a file in the save folder.
local names = { "Café à l'aube", "../../outside", "/etc/passwd", "50% done. Really?", ".hidden" }
for _, name in ipairs(names) do
  drive.command("look")
  save_as(name)
  assert(not S.menu, "saved: " .. name)
  assert(drive.transcript_text(#S.tr.blocks):find("Saved as “" .. name .. "”", 1, true), drive.transcript_text(#S.tr.blocks))
end

-- Nothing was written beside the save folder or above it.
local parent = storage.dirname(save_dir)
for _, f in ipairs(system.readdir(parent) or {}) do
  assert(f == "." or f == ".." or parent .. "/" .. f == save_dir, "only the save folder in " .. parent .. ": " .. f)
end
assert(not storage.exists(storage.dirname(parent) .. "/outside.sav"), "no save above the save folder")
for _, f in ipairs(system.readdir(save_dir) or {}) do
  assert(f == "." or f == ".." or (f:sub(1, 1) ~= "." and f:find("%.sav$")), "a plain save file: " .. f)
end

-- An empty name: the dialog stays open and says why.
save_as("   ")
assert(S.menu and S.menu.entry, "the dialog stays open")
assert(S.menu.items[1].label == "A save needs a name.", S.menu.items[1].label)
drive.key("escape") drive.key("escape")
assert(not S.menu)

-- Every save is listed as typed, also those typed as game commands, and
-- each restores.
drive.command("save Typed, with a comma")
local listed = {}
for _, sv in ipairs(S.session:list_saves()) do listed[sv.name] = true end
assert(listed["Save 1"] and listed["Typed, with a comma"], "menu and typed saves listed")
for _, name in ipairs(names) do assert(listed[name], "listed: " .. name) end
for _, name in ipairs(names) do
  local ok, answer = S.session:restore(name)
  assert(ok and answer:find("Restored", 1, true), name .. ": " .. tostring(answer))
end
print("real_save_names: ok")
