-- A whole session driven through SDL's event queue: the library, opening
-- a game, typing and editing commands, clicking a link, choices, paging,
-- scrolling, errors, the menu with save and restore, text size, resizing,
-- back to the library, a game that fails to open, resuming, quitting.
local drive = require("drive")
local storage = require("storage")
local S = drive.start()
local app = drive.app

-- The library lists the games of DATADIR/games; typing filters.
assert(S.screen == "library")
assert(#S.lib.shown == 2, "two games in the library")
local c = S.colours
assert(drive.ink(0, 0, S.W, S.H, c.bg) > 200, "the library shows text")
drive.type("lamp")
assert(#S.lib.shown == 1 and S.lib.shown[1].file == "lamplight")
drive.key("return")

-- The game view: intro in the transcript, status line, text in the column.
assert(S.screen == "game" and S.session, "the game opened")
assert(drive.transcript_text():find("A test of the front end", 1, true))
assert(S.status == "Hall   Turns: 0", S.status)
local cx = math.floor((S.W - S.column) / 2)
local ty = S.status_h + 10
local th = S.H - S.input_h - ty
assert(drive.ink(cx, ty, S.column, th, c.bg) > 500, "text pixels in the column")
assert(drive.ink(0, ty, cx - 4, th, c.bg) == 0, "nothing left of the column")
assert(drive.ink(cx + S.column + 4, ty, S.W - cx - S.column - 4, th, c.bg) == 0, "nothing right of it")

-- A link is drawn in the link colour and a click sends its command,
-- echoed like typed input.
local r = assert(drive.find_link("take lamp"), "the lamp link is on screen")
assert(drive.count(r.x, r.y, r.w, r.h, c.link, 60) > 10, "link colour under the link")
drive.click(r.x + 3, r.y + math.floor(r.h / 2))
local text = drive.transcript_text()
assert(text:find("input:> take lamp", 1, true) and text:find("You take the brass lamp.", 1, true), text)
assert(S.status == "Hall   Turns: 1", S.status)

-- Hovering a link gives it a background.
r = assert(drive.find_link("north"))
testhost.motion(r.x + 2, r.y + 2)
drive.pump()
assert(S.hover and S.hover.cmd == "north")
assert(drive.count(r.x, r.y, r.w, r.h, c.hover, 6) > 5, "hover background")

-- A click on a plain word types it into the command line.
local dusty
for _, v in ipairs(S.tr.visible) do
  local lay = S.tr.blocks[v.i].lay
  for _, line in ipairs(lay.lines) do
    for _, s in ipairs(line.segs) do
      if s.text == "dusty" then dusty = { x = v.x + s.x + 2, y = v.y + line.y + 3 } end
    end
  end
end
drive.click(dusty.x, dusty.y)
assert(S.edit.text == "dusty ", S.edit.text)
drive.key("u", "left ctrl")

-- Pictures from the game folder, shown at their size in the column; a
-- missing one (or one outside the game's folder) shows its alt text.
drive.command("picture")
local pic
for _, v in ipairs(S.tr.visible) do
  local lay = S.tr.blocks[v.i].lay
  if lay.image then pic = { x = v.x + math.floor((S.column - lay.iw) / 2), y = v.y, w = lay.iw, h = lay.ih } end
end
assert(pic and pic.w == 40 and pic.h == 20, "the picture is laid out")
assert(drive.near(drive.pixel(pic.x + 5, pic.y + 5), { 200, 30, 30 }, 0) and drive.near(drive.pixel(pic.x + 30, pic.y + 15), { 30, 160, 40 }, 0))
local shown = drive.screen_text()
assert(shown:find("[a map of the hall]", 1, true) and shown:find("[outside]", 1, true), shown)

-- Speech: F8 turns it on; answers are read without their markup; the
-- menu reads its focused item; Escape silences.
local spoken = {}
local real_speak = system.speak
system.speak = function(t) spoken[#spoken + 1] = t end
drive.key("f8")
assert(S.settings.speech)
drive.command("take lamp")
drive.command("look")
assert(spoken[#spoken]:find("A dusty hall. The north door is open.", 1, true), spoken[#spoken])
assert(not spoken[#spoken]:find("[{}]"), "markup stripped")
drive.key("escape")
assert(spoken[#spoken] == "", "the first Escape silences")
assert(not S.menu)
drive.key("escape")
assert(S.menu and spoken[#spoken] == "Menu. Resume", spoken[#spoken])
drive.key("down")
assert(spoken[#spoken] == S.menu.items[S.menu.index].label and spoken[#spoken] ~= "Resume", "the newly focused item is read")
drive.key("escape")
drive.key("f8")
system.speak = real_speak

-- Full screen with F11 and back with Alt+Enter.
drive.key("f11")
assert(S.fullscreen)
drive.key("return", "left alt")
assert(not S.fullscreen and S.edit.text == "", "Alt+Enter does not send")

-- Typing with editing keys: "lk", Left, "oo" gives "look".
drive.command("north")
assert(S.status:find("^Study"), S.status)
drive.type("lk")
drive.key("left")
drive.type("oo")
assert(S.edit.text == "look")
local before = S.frames
drive.type("x")
assert(S.frames == before + 1, "one keystroke, one redraw")
drive.key("backspace")
drive.key("return")
assert(drive.transcript_text():find("input:> look", 1, true))
-- History, Ctrl+U, Tab completion from the standard verbs and the screen.
drive.key("up")
assert(S.edit.text == "look")
drive.key("u", "left ctrl")
assert(S.edit.text == "")
drive.type("exa")
drive.key("tab")
assert(S.edit.text == "examine ", S.edit.text)
drive.type("boo")
drive.key("tab")
assert(S.edit.text == "examine books ", S.edit.text)
drive.key("u", "left ctrl")

-- Choices: with an empty line the number keys pick them.
drive.command("talk")
drive.type("2")
assert(drive.transcript_text():find("It opens", 1, true), "choice 2 sent")
assert(S.edit.text == "")

-- A long answer stops at a "more" mark, a screenful at a time.
local first_block = #S.tr.blocks + 1
drive.command("long")
assert(S.more, "more mark shown")
assert(S.tr.top.i == first_block and not S.tr.follow, "the view starts at the new answer")
local pages = 0
while S.more and pages < 50 do drive.key("space") pages = pages + 1 end
assert(not S.more and pages >= 2, "paged through in " .. pages)

-- Scrolling back and forth.
drive.key("pageup")
assert(not S.tr.follow, "page up leaves the end")
drive.key("home", "left ctrl")
assert(S.tr:anchor().i == 1, "ctrl+home shows the start")
drive.key("end", "left ctrl")
assert(S.tr.follow)
testhost.wheel(3)
drive.pump()
assert(not S.tr.follow, "the wheel scrolls back")
drive.command("look")
assert(S.tr.follow, "new output brings the view to the end")

-- A game error shows in the transcript and the player stays up.
drive.command("crash")
local last = S.tr.blocks[#S.tr.blocks]
assert(last.role == "error" and drive.transcript_text(#S.tr.blocks):find("owl bit the wires", 1, true))
assert(drive.count(0, 0, S.W, S.H, S.colours.error_bg, 0) > 1000, "the error shows on a tinted panel")
drive.command("look")
assert(S.running and drive.transcript_text(#S.tr.blocks - 1):find("Study", 1, true))

-- The menu: save under a name, move, restore it.
drive.key("escape")
assert(S.menu and S.menu.title == "Menu")
drive.menu_focus("Save…")
drive.key("return")
drive.key("u", "left ctrl")
drive.type("in the study")
drive.key("return")
assert(not S.menu, "save menu closed")
assert(S.session.state.saves[1].name == "in the study")
assert(storage.exists(S.session.save_dir .. "/in the study.sav"), "the library saved into the save folder")
drive.command("south")
assert(S.status:find("^Hall"))
-- With saves listed, Enter still saves the typed name; Down offers an
-- existing name to save over.
drive.key("f1") drive.menu_focus("Save…") drive.key("return")
drive.type("x")
drive.key("return")
assert(#S.session.state.saves == 2 and S.session.state.saves[2].name == "Save 2x")
drive.key("f1") drive.menu_focus("Save…") drive.key("return")
drive.key("down") drive.key("down")
assert(S.menu.entry.text == "in the study")
drive.key("down")
assert(S.menu.entry.text == "Save 2x", "the list wraps round")
drive.key("escape") drive.key("escape")
assert(not S.menu and #S.session.state.saves == 2)
drive.key("f1")
drive.menu_focus("Restore…")
drive.key("return")
assert(S.menu.title == "Restore")
assert(S.menu.items[1].label:find("^Save 2x") and S.menu.items[2].label:find("^in the study"), "newest first")
drive.menu_focus("in the study")
drive.key("return")
assert(not S.menu and S.status:find("^Study"), S.status)

-- Text size: Ctrl+plus, Ctrl+0; kept in the settings file.
local size = S.settings.font_size
local h0 = S.faces:get(0).height
drive.key("=", "left ctrl")
assert(S.settings.font_size == size + 1 and S.faces:get(0).height >= h0)
assert(storage.load_file(os.getenv("XDG_CONFIG_HOME") .. "/lanternix/settings.lua").font_size == size + 1)
drive.key("0", "left ctrl")
assert(S.settings.font_size == 18)

-- Theme from the settings menu: everything repainted in the new colours.
drive.key("escape")
drive.menu_focus("Settings…")
drive.key("return")
drive.key("right")
assert(S.settings.theme == "dark")
drive.key("escape") drive.key("escape")
assert(not S.menu)
assert(drive.near(drive.pixel(2, math.floor(S.H / 2)), S.colours.bg, 0), "dark background")

-- Resizing lays everything out again for the new width.
testhost.resize(640, 480)
drive.pump()
assert(S.W == 640 and S.H == 480, S.W .. "x" .. S.H)
assert(S.column <= 640 - 2 * S.margin)
assert(drive.ink(0, 0, 640, 480, S.colours.bg) > 500)

-- Back to the library: the game now shows its title and author.
drive.key("escape")
drive.menu_focus("Back to the library")
drive.key("return")
assert(S.screen == "library" and not S.session)
local entry = S.lib.shown[1]
assert(entry.title == "Lamplight" and entry.author == "The Test Suite" and entry.played, "remembered")

-- A game that fails to open: a readable panel, then back to the library.
while S.lib.filter ~= "" do drive.key("backspace") end
assert(#S.lib.shown == 2)
drive.type("broken")
assert(#S.lib.shown == 1)
drive.key("return")
assert(S.panel and S.panel.text:find("broken on purpose", 1, true), "error panel")
drive.key("return")
assert(not S.panel and S.screen == "library")

-- Opening the game again resumes where it was left, with its history.
app.open_game(entry.path)
drive.pump()
assert(S.status:find("^Study"), "resumed in the study: " .. tostring(S.status))
assert(drive.transcript_text():find("Welcome back", 1, true))
drive.key("up")
assert(S.edit.text == "south", "history kept across sessions")

-- Closing the window saves and ends the loop.
drive.key("u", "left ctrl")
drive.command("south")
testhost.quit()
drive.pump()
assert(not S.running and not S.session)
local tdir = os.getenv("XDG_DATA_HOME") .. "/lanternix/transcripts"
local files = system.readdir(tdir)
assert(files and #files == 2, "a transcript per session")
local all = ""
for _, f in ipairs(files) do all = all .. storage.read_file(tdir .. "/" .. f) end
assert(all:find("> take lamp", 1, true) and all:find("> south", 1, true))
