-- Tab completes from the words the game understands (@words) and every
-- word the story showed, also once it scrolled away; a first Tab with several matches shows them in a small list, which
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

-- A word the game understands before the story ever showed it.
assert(not drive.transcript_text():lower():find("tackle", 1, true))
drive.type("x tack")
drive.key("tab")
assert(S.edit.text == "x tackle ", "completed from the game's vocabulary: " .. S.edit.text)
drive.key("u", "left ctrl")

drive.type("x dre")
drive.key("tab")
assert(S.edit.text == "x dresser ", "completed from a word no longer on screen: " .. S.edit.text)
drive.key("u", "left ctrl")

-- "dr": the dresser, the rain that drives in, verbs and the game's words.
drive.type("x dr")
drive.key("tab")
local m = assert(drive.state.matches, "a first Tab with several matches shows them")
local listed, drives = {}, nil
for _, r in ipairs(m) do
  listed[#listed + 1] = r.word
  if r.word == "drives" then drives = r end
end
assert(table.concat(listed, " "):find("^drag drawer dresser .*drives"), table.concat(listed, " "))
-- The list is drawn over the text, in the panel colours.
assert(drive.count(drives.x, drives.y, drives.w, drives.h, S.colours.panel_bg, 3) > 0, "the list is drawn")
drive.key("tab")
assert(S.edit.text == "x drag", S.edit.text)
assert(drive.count(m[1].x, m[1].y, m[1].w, m[1].h, S.colours.select_bg, 3) > 0, "the word Tab went to is marked")
drive.click(drives.x + 4, drives.y + 2)
assert(S.edit.text == "x drives ", "a click picks a match: " .. S.edit.text)
assert(not drive.state.matches, "and the list goes")
assert(drive.count(drives.x, drives.y, drives.w, drives.h, S.colours.panel_bg, 3) == 0, "the list is gone from the screen")
print("real_completion: ok")
