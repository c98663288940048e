-- The library tells what a game is before it was ever played, from the
-- game's game.info (read without running the game, also inside a .gpk):
-- title, author, blurb and cover. What it read is kept until the file's
-- time changes; a damaged or hostile record shows the game by its file
-- name, and a cover outside the game is never read.
local drive = require("drive")
local storage = require("storage")
local library = require("library")

local games = library.user_games_dir()
local source = os.getenv("LANTERNIX_SOURCE_DIR") .. "/tests/e2e/data/games/lamplight"
local binary = os.getenv("LANTERNIX_BINARY_DIR")

local function game(name, info, files)
  local dir = storage.join(games, name)
  assert(storage.mkdir_p(dir))
  assert(storage.write_file(storage.join(dir, "main3.lua"), storage.read_file(source .. "/main3.lua")))
  if info then assert(storage.write_file(storage.join(dir, "game.info"), info)) end
  for f, bytes in pairs(files or {}) do
    assert(storage.mkdir_p(storage.dirname(storage.join(dir, f))))
    assert(storage.write_file(storage.join(dir, f), bytes))
  end
  return dir
end

local picture = storage.read_file(source .. "/picture.png")
game("deep-cave", [[return { title = "The Deep Cave", author = "A. Writer",
  blurb = "Down, always down.", cover = "art/cover.png" }]], { ["art/cover.png"] = picture })
game("broken-info", "return { title = ")
game("sneaky", [[return { title = "Sneaky", cover = "../deep-cave/art/cover.png" }]])
local linked = game("linked", [[return { title = "Linked", cover = "cover.png" }]])
os.execute(string.format("ln -s '%s' '%s'", os.getenv("LANTERNIX_SOURCE_DIR") .. "/tests/e2e/data/games/lamplight/picture.png",
  linked .. "/cover.png"))
-- The same game packed: its record and cover come from inside the archive.
local packed_src = game("packed-src", [[return { title = "Packed Away", cover = "cover.png" }]], { ["cover.png"] = picture })
assert(os.execute(string.format("'%s/lanternix-pack' '%s' '%s' >/dev/null 2>&1", binary,
  storage.join(games, "packed.gpk"), packed_src)) == 0)
os.execute(string.format("rm -rf '%s'", packed_src))

local S = drive.start()
local lv = S.lib
local function entry(file)
  for _, e in ipairs(lv.entries) do if e.file == file then return e end end
end
local cave = assert(entry("deep-cave"))
assert(cave.title == "The Deep Cave" and cave.author == "A. Writer" and cave.blurb == "Down, always down.", cave.title)
assert(not cave.played, "never played")
assert(entry("broken-info").title == "Broken info", "a damaged record: the file name")
assert(entry("sneaky").title == "Sneaky" and not entry("sneaky").cover, "a cover outside the game is refused")
assert(entry("packed.gpk").title == "Packed Away", "read from inside the archive: " .. entry("packed.gpk").title)

-- Covers are drawn in their rows; none for a link leading out of the game.
local function show(file)
  drive.key("home")
  for _ = 1, #lv.shown do
    if lv.shown[lv.sel].file == file then break end
    drive.key("down")
  end
  -- Another row selected, so the row's own background is the page's.
  drive.key(lv.sel > 1 and "up" or "down")
  drive.pump()
end
show("deep-cave")
local function ink_on_page(file)
  for _, r in ipairs(lv.rows) do
    if lv.shown[r.i].file == file then return drive.ink(r.x + 6, r.y + 3, S.ui:get(0).height * 3, r.h - 6, S.colours.bg) end
  end
end
assert(ink_on_page("deep-cave") > 50, "the cover is drawn")
show("packed.gpk")
assert(ink_on_page("packed.gpk") > 50, "the archive's cover is drawn")
show("linked")
assert(ink_on_page("linked") == 0, "a cover linked from outside the game is not read")

-- Kept by the file's time: a new text with the old time is not read again,
-- a new time is.
local info = storage.join(games, "deep-cave/game.info")
local t = system.file_time(info)
assert(storage.write_file(info, [[return { title = "The Deeper Cave" }]]))
os.execute(string.format("touch -d @%d '%s'", t, info))
lv.refresh()
assert(entry("deep-cave").title == "The Deep Cave", "unchanged time, kept record")
os.execute(string.format("touch -d @%d '%s'", t + 10, info))
lv.refresh()
assert(entry("deep-cave").title == "The Deeper Cave" and not entry("deep-cave").blurb, "read again")
print("e2e_library_info: ok")
