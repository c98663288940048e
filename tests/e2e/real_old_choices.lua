-- Choice links of an older answer: their numbers mean another choice once
-- a newer answer came, so they are drawn dimmed and a click on them sends
-- nothing. The choices of the latest answer still work, by click and by
-- number key.
local drive = require("drive")
local S = drive.start()

drive.type("lighthouse")
drive.key("return")
assert(S.screen == "game", S.panel and S.panel.text)
for _, c in ipairs({ "w", "talk to maren", "2", "1" }) do
  drive.command(c)
  while S.more do drive.key("space") end
end
assert(drive.transcript_text(#S.tr.blocks - 2):find("Ask about fuel", 1, true), drive.transcript_text())

-- The first menu's "Ask about the tower key" (link "2"), scrolled into view.
local function first_menu_link()
  for _ = 1, 20 do
    local r = drive.find_link("2")
    -- The first "2" link on screen is the oldest one drawn.
    if r and drive.screen_text():find("tower key", 1, true) then return r end
    drive.key("pageup")
  end
end
local r = assert(first_menu_link(), "the first menu is on screen")
local blocks = #S.tr.blocks
assert(drive.count(r.x, r.y, r.w, r.h, S.colours.link, 30) == 0, "the old link is not drawn in the link colour")
assert(drive.count(r.x, r.y, r.w, r.h, S.colours.dim, 30) > 0, "the old link is drawn dimmed")
drive.click(r.x + 2, r.y + math.floor(r.h / 2))
assert(#S.tr.blocks == blocks, "a click on an old choice sends nothing:\n" .. drive.transcript_text(blocks))
assert(not drive.transcript_text():find("Paraffin's in the store room", 1, true), "no answer about paraffin")

-- The latest menu still answers: its "2" is fuel now.
drive.key("end", "left ctrl")
local now = assert(drive.find_link("2", true), "the latest menu's second choice is on screen")
assert(drive.count(now.x, now.y, now.w, now.h, S.colours.link, 30) > 0, "the latest choices are links")
drive.click(now.x + 2, now.y + math.floor(now.h / 2))
assert(drive.transcript_text(blocks + 1):find("Paraffin's in the store room", 1, true), drive.transcript_text(blocks + 1))

-- After leaving and coming back, the menus shown again keep their age.
drive.app.close_game()
drive.type("lighthouse")
drive.key("return")
assert(S.screen == "game")
local stale = 0
for _, b in ipairs(S.tr.blocks) do
  for _, run in ipairs(b.runs or {}) do
    if run.link and S.tr:link_stale(b, run.link) then stale = stale + 1 end
  end
end
assert(stale > 0, "the older menus are still inactive after resuming")
local last = S.tr:choices()
assert(#last >= 1 and last[1].cmd == "1", "the latest menu is active after resuming")
print("real_old_choices: ok")
