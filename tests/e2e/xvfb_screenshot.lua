-- Under a real X server (Xvfb): the player opens a game given on the
-- command line, plays two turns, and its window shows the transcript. The
-- screenshot is kept as build/e2e/screenshot.png.
local drive = require("drive")
local storage = require("storage")

local game = os.getenv("LANTERNIX_SOURCE_DIR") .. "/tests/e2e/data/games/lamplight"
local S = drive.start(game)
assert(S.screen == "game", "the game given on the command line opened")
drive.command("take lamp")
drive.command("talk")
testhost.motion(1, 1)
drive.pump()

local c = S.colours
local cx = math.floor((S.W - S.column) / 2)
local top, bottom = S.status_h + 10, S.H - S.input_h
assert(drive.ink(cx, top, S.column, bottom - top, c.bg) > 2000, "the transcript shows text")
assert(drive.ink(0, top, cx - 4, bottom - top, c.bg) == 0, "the margin stays empty")
assert(drive.count(0, 0, S.W, S.status_h, c.status_bg, 0) > S.W, "the status line")
local r = assert(drive.find_link("ask owl about lamp"))
assert(drive.count(r.x, r.y, r.w, r.h, c.link, 60) > 10, "link colour")

-- Beside short lines the background is exactly the theme's, not a shade
-- off where a line of text was laid over it.
for _, v in ipairs(S.tr.visible) do
  local lay = S.tr.blocks[v.i].lay
  for _, line in ipairs(lay.lines) do
    local y = v.y + line.y + math.floor(line.h / 2)
    local px = drive.pixel(v.x + S.column - 3, y)
    assert(drive.near(px, c.bg, 0), ("background under line at y %d: %d,%d,%d"):format(y, px[1], px[2], px[3]))
  end
end

local out = (os.getenv("LANTERNIX_BINARY_DIR") or ".") .. "/e2e/screenshot.png"
assert(storage.write_file(out, assert(gfx.win():png())))
print("screenshot: " .. out)
drive.app.quit()
