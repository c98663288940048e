-- The menu over the game dims the screen under it; its Undo (and
-- Alt+Left) says which turn it took back.
local drive = require("drive")
local S = drive.start()

drive.type("lighthouse")
drive.key("return")
assert(S.screen == "game", S.panel and S.panel.text)
drive.command("w")
drive.command("open dresser")

-- A pixel of the page far from the menu panel: the page colour, then dimmed.
local x, y = 3, math.floor(S.H / 2)
local page = drive.pixel(x, y)
assert(drive.near(page, S.colours.bg, 2), "the page before the menu")
drive.key("escape")
assert(S.menu)
local dimmed = drive.pixel(x, y)
assert(dimmed[1] + dimmed[2] + dimmed[3] < page[1] + page[2] + page[3] - 60, "the page is dimmed under the menu")
drive.menu_focus("Undo")
drive.key("return")
assert(not S.menu and drive.pixel(x, y)[1] == page[1], "no shade once the menu closed")

local function last_note()
  return drive.transcript_text(#S.tr.blocks)
end
assert(last_note():find("Took back “open dresser”", 1, true), last_note())
assert(S.status:find("Turns: 1", 1, true), S.status)
drive.key("left", "left alt")
assert(last_note():find("Took back “w”", 1, true), last_note())
assert(S.status:find("^Shore Path") and S.status:find("Turns: 0", 1, true), S.status)
drive.key("left", "left alt")
assert(last_note():find("no earlier turn", 1, true), last_note())
print("real_menu_undo: ok")
