-- Postcards: F10 writes the window to the pictures folder as a PNG named
-- after the game and the turn; decoded again (gfx.new uses stb_image) it
-- is the window pixel for pixel. The folder named in user-dirs.dirs is
-- used when there is one; a second postcard of the same turn gets a
-- number.
local t = require("tools_support")
local storage = require("storage")
local game = t.write_game(t.tmpdir(), { ["main3.lua"] = [[
plume.game{ title = "The Last Light!", start = "shore" }
room{ id = "shore", name = "Shore", desc = "Waves." }
]] })
local S = t.start(game)
local drive = t.drive
local home = os.getenv("HOME")
drive.command("wait")
drive.command("wait")
assert(S.status:find("Turns: 2", 1, true), S.status)

local function window_bytes()
  local win = gfx.win()
  local w, h = win:size()
  local out = {}
  for y = 0, h - 1 do
    for x = 0, w - 1 do out[#out + 1] = string.char(win:val(x, y)) end
  end
  return table.concat(out), w, h
end

local function same_as(path, bytes, w, h)
  local p = assert(gfx.new(path), "stb_image decodes " .. path)
  local pw, ph = p:size()
  assert(pw == w and ph == h, pw .. "x" .. ph)
  local i = 1
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      local r, g, b, a = p:val(x, y)
      local want = bytes:sub(i, i + 3)
      if string.char(r, g, b, a) ~= want then
        error(string.format("pixel %d,%d: %d %d %d %d, window %d %d %d %d", x, y, r, g, b, a, want:byte(1, 4)))
      end
      i = i + 4
    end
  end
end

drive.pump()
local bytes, w, h = window_bytes()
assert(bytes:sub(1, 4) ~= bytes:sub(-4), "the window shows more than one colour")
drive.key("f10")
local path = home .. "/Pictures/the-last-light-turn-2.png"
assert(storage.exists(path), "written to ~/Pictures")
same_as(path, bytes, w, h)
local last = drive.transcript_text(#S.tr.blocks)
assert(last == "note:Postcard saved: " .. path, last)

-- The pictures folder of user-dirs.dirs; the same turn again.
local config = os.getenv("XDG_CONFIG_HOME")
assert(storage.mkdir_p(config))
assert(storage.write_file(config .. "/user-dirs.dirs",
  '# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_PICTURES_DIR="$HOME/Bilder"\n'))
drive.key("f10")
drive.key("f10")
assert(storage.exists(home .. "/Bilder/the-last-light-turn-2.png"))
assert(storage.exists(home .. "/Bilder/the-last-light-turn-2-2.png"), "a second postcard of the turn")
print("real_tools_postcard: ok")
