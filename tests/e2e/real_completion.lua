-- Tab completes from every word the story showed, also once it scrolled
-- away; a first Tab with several matches shows them in a small list, which
-- Tab goes through and a click picks from.
local drive = require("drive")
local S = drive.start()

drive.type("lighthouse")
drive.key("return")
assert(S.screen == "game", S.panel and S.panel.text)
drive.command("w")
drive.command("e")
for _ = 1, 12 do drive.command("z") end
assert(not drive.screen_text():find("dresser", 1, true), "the dresser scrolled away: " .. drive.screen_text())

drive.type("x dre")
drive.key("tab")
assert(S.edit.text == "x dresser ", "completed from a word no longer on screen: " .. S.edit.text)
drive.key("u", "left ctrl")

-- "dr": the dresser, the rain that drives in and the verb drop.
drive.type("x dr")
drive.key("tab")
local m = assert(drive.state.matches, "a first Tab with several matches shows them")
local listed = {}
for _, r in ipairs(m) do listed[#listed + 1] = r.word end
assert(table.concat(listed, " ") == "dresser drives drop", table.concat(listed, " "))
-- The list is drawn over the text, in the panel colours.
local r = m[2]
assert(drive.count(r.x, r.y, r.w, r.h, S.colours.panel_bg, 3) > 0, "the list is drawn")
drive.key("tab")
assert(S.edit.text == "x dresser", S.edit.text)
drive.click(r.x + 4, r.y + 2)
assert(S.edit.text == "x drives ", "a click picks a match: " .. S.edit.text)
assert(not drive.state.matches, "and the list goes")
assert(drive.count(r.x, r.y, r.w, r.h, S.colours.panel_bg, 3) == 0, "the list is gone from the screen")
print("real_completion: ok")
