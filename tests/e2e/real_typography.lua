-- Story text as a book sets it: typographic apostrophes and quotes in the
-- game's text (not in the echo of a command, not in a fixed-pitch font),
-- lines 1.4 times the text size apart (a setting), and the scroll bar
-- against the column in a maximised window.
local drive = require("drive")
local S = drive.start()

drive.type("lighthouse")
drive.key("return")
assert(S.screen == "game", S.panel and S.panel.text)
drive.command("w")
drive.command("say \"hello\" -- it's me...")
local shown = drive.screen_text()
assert(shown:find("Keeper’s Cottage", 1, true) and not shown:find("Keeper's", 1, true), shown)
assert(shown:find("> say \"hello\" -- it's me...", 1, true), "the command's echo is as typed: " .. shown)

-- A click on a word set with a typographic apostrophe types it plainly.
local tr = S.tr
local target
for _, v in ipairs(tr.visible) do
  for _, line in ipairs(tr.blocks[v.i].lay.lines) do
    for _, s in ipairs(line.segs) do
      if s.text == "Keeper’s" and not target then target = { x = v.x + s.x + 3, y = v.y + line.y + 3 } end
    end
  end
end
assert(target, "the heading is on screen")
drive.click(target.x, target.y)
assert(S.edit.text == "keeper's ", S.edit.text)
drive.key("u", "left ctrl")

-- Lines of a paragraph lie 1.4 times the text size apart, and follow the setting.
local function spacing()
  for _, v in ipairs(tr.visible) do
    local lines = tr.blocks[v.i].lay.lines
    if #lines >= 2 and not tr.blocks[v.i].lay.image and tr.blocks[v.i].kind == "text" then
      return lines[2].y - lines[1].y
    end
  end
end
local size = S.settings.font_size
assert(spacing() == math.floor(size * 1.4 + 0.5), "lines " .. tostring(spacing()) .. " px apart at size " .. size)
drive.key("escape") drive.menu_focus("Settings…") drive.key("return")
drive.menu_focus("Line spacing") drive.key("right") drive.key("right")
assert(S.settings.line_spacing == 1.6, S.settings.line_spacing)
drive.menu_focus("Font") drive.key("right") drive.key("right")
assert(S.settings.font == "mono", S.settings.font)
drive.key("escape") drive.key("escape")
assert(not S.menu)
assert(spacing() == math.floor(size * 1.6 + 0.5), "lines " .. tostring(spacing()) .. " px apart")
assert(drive.screen_text():find("Keeper's Cottage", 1, true), "fixed-pitch text keeps straight quotes")

-- Maximised: the column keeps its width and the scroll bar stays against it.
testhost.resize(1900, 1000)
drive.pump()
local column = S.column
testhost.resize(1600, 1000)
drive.pump()
assert(S.W == 1600 and S.column == column and column < S.W - 2 * S.margin,
  "a readable column: " .. S.column .. " of " .. S.W)
for _ = 1, 6 do drive.command("look") end
drive.key("pageup")
local bar = assert(tr.bar, "a scroll bar while scrolled back")
local right = math.floor((S.W - S.column) / 2) + S.column
assert(bar[1] > right and bar[1] - right <= 16, "the bar is " .. (bar[1] - right) .. " px right of the column")
assert(drive.count(bar[1], bar[2], bar[3], bar[4], S.colours.rule, 2) == bar[3] * bar[4], "the bar is drawn there")
print("real_typography: ok")
