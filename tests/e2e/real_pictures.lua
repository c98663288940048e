-- A picture of a packed game is shown exactly as from its folder: the
-- player reads it from the archive and draws its pixels, not its alt text.
-- The same game is opened as a folder, as a .gpk and as a folder whose
-- data.gpk holds it.
local drive = require("drive")
local source = os.getenv("LANTERNIX_SOURCE_DIR")
local binary = os.getenv("LANTERNIX_BINARY_DIR")
local fixture = source .. "/tests/fixtures/stories/pictures"

local function sh(cmd) assert(os.execute(cmd) == 0, cmd) end
-- Three forms of the game, each under its own title, in the player's own
-- games folder: a folder, a .gpk, and a folder whose data.gpk holds it.
local home = os.getenv("XDG_DATA_HOME") .. "/lanternix/games"
local work = os.tmpname()
os.remove(work)
local function game_titled(title)
  local dir = work .. "/" .. title:gsub(" ", "-")
  sh(string.format("mkdir -p '%s' && cp -r '%s/pics' '%s/'", dir, fixture, dir))
  local main = assert(io.open(fixture .. "/main3.lua")):read("*a"):gsub("Pictures Fixture", title)
  local f = assert(io.open(dir .. "/main3.lua", "w"))
  f:write(main)
  f:close()
  return dir
end
sh("mkdir -p '" .. home .. "/picture-data'")
sh(string.format("cp -r '%s' '%s/'", game_titled("Picture Folder"), home))
sh(string.format("'%s/lanternix-pack' '%s/picture-archive.gpk' '%s' 2>/dev/null", binary, home,
  game_titled("Picture Archive")))
sh(string.format("'%s/lanternix-pack' '%s/picture-data/data.gpk' '%s' 2>/dev/null", binary, home,
  game_titled("Picture Data")))
sh(string.format("printf 'error(\"in data.gpk\", 0)\\n' > '%s/picture-data/main3.lua'", home))
sh("rm -rf '" .. work .. "'")

-- The picture as decoded from its file: the reference, pixel for pixel.
local want = assert(gfx.new(fixture .. "/pics/dot.png"), "the fixture picture decodes")
local w, h = want:size()

local S = drive.start()
local function shown_picture(title)
  drive.type(title)
  drive.key("return")
  assert(S.screen == "game", title .. ": " .. tostring(S.panel and S.panel.text))
  assert(S.session.info.title == title, "opened " .. tostring(S.session.info.title))
  for i, b in ipairs(S.tr.blocks) do
    if b.kind == "image" and b.file == "pics/dot.png" then
      S.tr:layout(i)
      return b
    end
  end
  error(title .. ": no picture block")
end

for _, path in ipairs({ "Picture Folder", "Picture Archive", "Picture Data" }) do
  local b = shown_picture(path)
  assert(b.pic, path .. ": the picture was found and decoded")
  local pw, ph = b.pic:size()
  assert(pw == w and ph == h, path .. ": the picture's size")
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      local a, c = { want:val(x, y) }, { b.pic:val(x, y) }
      for k = 1, 4 do assert(a[k] == c[k], string.format("%s: pixel %d,%d channel %d", path, x, y, k)) end
    end
  end
  -- On screen: the opaque top row, red, green, blue, side by side.
  local win = gfx.win()
  local W, H = win:size()
  local found = false
  for y = 0, H - 1 do
    for x = 0, W - 3 do
      local r1, g1, b1 = win:val(x, y)
      if r1 == 255 and g1 == 0 and b1 == 0 then
        local r2, g2, b2 = win:val(x + 1, y)
        local r3, g3, b3 = win:val(x + 2, y)
        if r2 == 0 and g2 == 255 and b2 == 0 and r3 == 0 and g3 == 0 and b3 == 255 then found = true end
      end
    end
  end
  assert(found, path .. ": the picture's pixels are on the screen")
  assert(not drive.transcript_text():find("three dots", 1, true), path .. ": not the alt text")
  drive.key("escape")
  drive.menu_focus("Back to the library")
  drive.key("return")
  assert(S.screen == "library", "back in the library")
end
print("real_pictures: ok")
