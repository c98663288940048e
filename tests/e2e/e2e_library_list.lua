-- The library with more games than fit: a count above the list, a scroll
-- bar beside it, Home and End, and Tab switching between the order of last
-- play and the order of titles (kept for the next start).
local drive = require("drive")
local storage = require("storage")
local library = require("library")

-- Thirty small games in the player's own games folder.
local games = library.user_games_dir()
for i = 1, 30 do
  local dir = storage.join(games, string.format("game-%02d", i))
  assert(storage.mkdir_p(dir))
  assert(storage.write_file(storage.join(dir, "main3.lua"), "-- a game\n"))
end

local S = drive.start()
local lv = S.lib
local all = #lv.entries
assert(all >= 30, all .. " games")
assert(lv.summary() == all .. " games · by last played", lv.summary())
drive.type("game-1")
assert(lv.summary() == "10 of " .. all .. " games · by last played", lv.summary())
drive.key("backspace") drive.key("backspace") drive.key("backspace") drive.key("backspace")
drive.key("backspace") drive.key("backspace")

-- The bar: a thumb at the top, at the bottom after End, at the top after Home.
local bar = assert(lv.bar, "a scroll bar beside a list that does not fit")
local at_top = bar[2]
assert(drive.count(bar[1], bar[2], bar[3], bar[4], S.colours.dim, 3) == bar[3] * bar[4], "the thumb is drawn")
drive.key("end")
assert(lv.sel == all and lv.rows[#lv.rows].i == all, "End selects and shows the last game")
assert(lv.bar[2] > at_top, "the thumb moved down")
drive.key("home")
assert(lv.sel == 1 and lv.rows[1].i == 1 and lv.bar[2] == at_top, "Home goes back to the first game")

-- Tab: by title. A game played is first by last play, in its place by title.
local lamplight = os.getenv("LANTERNIX_SOURCE_DIR") .. "/tests/e2e/data/games/lamplight/main3.lua"
assert(storage.write_file(storage.join(games, "game-17/main3.lua"), storage.read_file(lamplight)))
drive.app.open_game(storage.join(games, "game-17"))
assert(S.screen == "game", S.panel and S.panel.text)
drive.app.close_game()
assert(lv.shown[1].file == "game-17", "the game just played comes first")
drive.key("tab")
assert(lv.summary():find("by title$"), lv.summary())
for i = 2, #lv.shown do
  assert(lv.shown[i - 1].title:lower() <= lv.shown[i].title:lower(), "sorted by title")
end
assert(lv.shown[lv.sel].file == "game-17", "the selected game stays selected")
lv.refresh()
assert(lv.sort == "title", "the order is kept")
print("e2e_library_list: ok")
