-- A Z-machine story in the player (data/zplay over the machine): opened
-- from the command line, played with typed commands, its status bar, the
-- game's HELP menu read key by key (keys and a click), a quote box in the
-- upper window, Tab completing a word of the story's dictionary, save and
-- restore through the menu, undo, and resume after closing.
local drive = require("drive")
local story = drive.test_story("cellar.z5")
local S = drive.start(story)
local app = drive.app
local game = require("game")

assert(S.screen == "game", S.panel and S.panel.text)
local opening = drive.transcript_text()
assert(opening:find("THE WINE CELLAR", 1, true), opening)
assert(opening:find("You have come for the last bottle", 1, true), opening)
assert(not opening:find("\n>", 1, true), "the story's prompt is left to the player's own:\n" .. opening)
assert(S.status:find("Kitchen", 1, true) and S.status:find("Moves: 0", 1, true), S.status)
assert(game.input == "line")

-- Tab completes from the story's dictionary a word it never showed.
assert(not opening:lower():find("wooden", 1, true), opening)
drive.type("x wood")
drive.key("tab")
assert(S.edit.text == "x wooden ", "completed from the dictionary: " .. S.edit.text)
drive.key("u", "left ctrl")

-- The answer to the last command: the blocks after its echo.
local function last_answer()
  local blocks = S.tr.blocks
  local i = #blocks
  while i > 1 and blocks[i].role ~= "input" do i = i - 1 end
  return drive.transcript_text(i + 1)
end

drive.command("east")
assert(last_answer():find("Pantry", 1, true), last_answer())
assert(S.status:find("Pantry", 1, true) and S.status:find("Moves: 1", 1, true), S.status)
drive.command("take lamp")
assert(last_answer():find("Taken", 1, true), last_answer())

-- The game's own menu: keys to move and choose, a click to go on.
drive.command("help")
assert(game.input == "key", "the menu waits for a key")
assert(#game.block > 3, "the menu shows in the block under the status bar")
local menu = table.concat(game.block, "\n")
assert(menu:find("About this game", 1, true) and menu:find("Hints", 1, true), menu)
-- The menu's keys stand at the right edge of the story's 80-column grid,
-- wider than this window's column: the block is drawn in a smaller
-- fixed-pitch face in which its widest row fits, and is as high as its
-- rows in that face.
local view = require("view")
local face = view.block_face()
local widest = 0
for _, row in ipairs(game.block) do widest = math.max(widest, face:width(row)) end
assert(view.mono:get(0):width(menu:match("[^\n]*P = previous[^\n]*") or "") > view.column,
  "the test window is narrow enough that the menu's widest row needs a smaller face")
assert(widest <= view.column, "the menu's rows fit the column: " .. widest .. " > " .. view.column)
assert(face.height < view.mono:get(0).height and view.block_h() == #game.block * face.height + math.floor(12 * view.scale()),
  "the block's height follows the smaller face")
drive.type("n")
drive.key("return")
assert(drive.transcript_text():find("Bring a light", 1, true), drive.transcript_text())
local w, h = S.W, S.H
drive.click(math.floor(w / 2), math.floor(h / 2))   -- "press SPACE": any key, or a click
drive.type("q")
assert(game.input == "line", "back to the story")

-- A save and a restore from the player's menu.
drive.key("escape") drive.menu_focus("Save…") drive.key("return")
drive.key("u", "left ctrl") drive.type("with lamp") drive.key("return")
drive.command("drop lamp")
drive.key("escape") drive.menu_focus("Restore…") drive.key("return")
drive.key("return")
drive.command("inventory")
assert(last_answer():find("brass lamp", 1, true), "the restore brought the lamp back: " .. last_answer())

-- Undo through the machine.
drive.command("west")
assert(S.status:find("Kitchen", 1, true), S.status)
drive.key("escape") drive.menu_focus("Undo") drive.key("return")
assert(S.status:find("Pantry", 1, true), "undone: " .. S.status)

-- The quote box comes with the first visit to the cellar.
drive.command("west")
drive.command("open trapdoor")
drive.command("turn lamp on")
drive.command("down")
local box = table.concat(game.block, "\n")
assert(box:find("Wine is bottled poetry", 1, true), "the quote box: " .. box)
drive.command("look")
assert(#game.block == 0, "the box went with the next turn")

-- Closed and opened again: the story goes on where it was.
app.close_game()
drive.start(story)
assert(S.screen == "game")
assert(S.status:find("Cellar", 1, true), "resumed in the cellar: " .. S.status)
drive.command("take bottle")
assert(last_answer():find("Taken", 1, true), last_answer())
app.quit()
