-- The shipped demo games played through the player, as a person would:
-- the library, the parser game's walkthrough typed in full, a named save
-- and restore through the menu with the real story library, resuming
-- after leaving, and the passage game played with the number keys.
local drive = require("drive")
local storage = require("storage")
local S = drive.start()
local app = drive.app
local games = DATADIR .. "/games"

local function walkthrough(name)
  local steps, expect = {}, nil
  for line in io.lines(games .. "/" .. name .. "/walkthrough.txt") do
    local e = line:match("^#%s*expect:%s*(.-)%s*$")
    if e then expect = e
    elseif not line:match("^#") and line:match("%S") then steps[#steps + 1] = line end
  end
  return steps, expect
end

local shipped = 0
for _, name in ipairs(system.readdir(games) or {}) do
  if name:sub(1, 1) ~= "." then shipped = shipped + 1 end
end
assert(shipped >= 3 and #S.lib.shown == shipped, "every demo game in the library")
drive.type("lighthouse")
drive.key("return")
assert(S.screen == "game", S.panel and S.panel.text)
local title = S.session.info.title
assert(title and title ~= "", "the game told its title")
assert(S.status:find("Turns: 0", 1, true), S.status)

local steps, expect = walkthrough("lighthouse")
for i, step in ipairs(steps) do
  drive.command(step)
  while S.more do drive.key("space") end
  if i == 8 then
    -- A named save in the middle, through the menu.
    drive.key("escape") drive.menu_focus("Save…") drive.key("return")
    drive.key("u", "left ctrl")
    drive.type("halfway")
    drive.key("return")
    assert(S.session.state.saves[1] and S.session.state.saves[1].name == "halfway")
    local files = system.readdir(S.session.save_dir) or {}
    local found = false
    for _, f in ipairs(files) do if f:find("halfway", 1, true) then found = true end end
    assert(found, "the story library wrote the save into the player's save folder")
    assert(not drive.transcript_text(#S.tr.blocks):find("error"), "no error after saving")
  end
end
assert(drive.transcript_text():find(expect, 1, true), "the walkthrough wins: " .. expect)
-- A save typed as a command is offered by the restore menu too.
drive.command("save typed")
local listed = {}
for _, sv in ipairs(S.session:list_saves()) do listed[#listed + 1] = sv.name end
assert(table.concat(listed, ",") == "halfway,typed", table.concat(listed, ","))
local won_status = S.status

-- Restore the named save: the story is back in the middle.
drive.key("escape") drive.menu_focus("Restore…") drive.key("return")
assert(S.menu.title == "Restore")
drive.key("return")
assert(S.status ~= won_status and not S.status:find("Turns: 27", 1, true), S.status)
local restored_status = S.status

-- Leave, come back: resumed at the same point.
drive.key("escape")
drive.menu_focus("Back to the library")
drive.key("return")
assert(S.screen == "library")
assert(S.lib.shown[1].file == "lighthouse" and S.lib.shown[1].title == title and S.lib.shown[1].played,
  "the played game comes first, with the title it told")
drive.key("return")
assert(S.screen == "game" and S.status == restored_status, S.status .. " / " .. restored_status)

-- The passage game, chosen with the number keys and labels.
app.close_game()
drive.type("market")
drive.key("return")
assert(S.screen == "game", S.panel and S.panel.text)
steps, expect = walkthrough("lantern-market")
for _, step in ipairs(steps) do
  local n = tonumber(step)
  local choices = S.tr:choices()
  local pick
  for k, link in ipairs(choices) do
    local label = {}
    for _, b in ipairs(S.tr.blocks) do
      for _, r in ipairs(b.runs or {}) do if r.link == link then label[#label + 1] = r.text end end
    end
    if table.concat(label) == step then pick = k end
  end
  if n then pick = n end
  assert(pick and pick <= 9, "choice on screen: " .. step)
  drive.type(tostring(pick))
  while S.more do drive.key("space") end
end
assert(drive.transcript_text():find(expect, 1, true), "the passage game ends well: " .. expect)
testhost.quit()
drive.pump()
assert(not S.running)
