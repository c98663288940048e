-- The player: screens (library, game), the menu over them, the event
-- loop, and the glue between the game session, the transcript and the
-- command line. Everything drawn goes through draw(); only what changed is
-- redrawn and presented.
local markup = require("markup")
local editline = require("editline")
local settings_mod = require("settings")
local storage = require("storage")
local themes = require("themes")
local typeface = require("typeface")
local transcript = require("transcript")
local session_mod = require("session")
local library = require("library")
local menu = require("menu")

local app = {}
app.VERSION = "0.1.0"

local VERBS = {
  "look", "examine", "take", "drop", "put", "open", "close", "lock", "unlock", "wear", "remove",
  "switch", "go", "enter", "exit", "inventory", "talk", "give", "show", "wait", "again", "undo",
  "save", "restore", "restart", "help", "about", "north", "south", "east", "west", "northeast",
  "northwest", "southeast", "southwest", "up", "down", "in", "out", "with", "on", "off", "the", "all",
}

local S -- the app state (app.state), set by init

-- Tools that plug into the player (postcard.lua, devtools.lua,
-- timeline.lua; made in app.init). Each is an object with optional
-- methods:
--   key(name, mods), text(t)        true when the tool took the input
--   overlay()                       true while it draws over the screen
--   draw(win)                       draws its overlay
--   sending(command)                before a command is sent; true stops it
--   sent(command, ok, answer, err)  after the answer is shown
--   opening(path), opened(session, resumed, start_answer)   around opening a game
--   menu(add)                       adds items to the game's menu
--   query(key)                      answers the engine-side script
--   tick()                          once per pass of the event loop
app.tools = {}

-- Asks the tools in order; the first answer that is not nil wins.
local function tools_ask(event, ...)
  for _, t in ipairs(app.tools) do
    if t[event] then
      local r = t[event](t, ...)
      if r ~= nil then return r end
    end
  end
end

-- Tells every tool.
local function tools_tell(event, ...)
  for _, t in ipairs(app.tools) do
    if t[event] then t[event](t, ...) end
  end
end
app.tell = tools_tell

function app.tool(name)
  for _, t in ipairs(app.tools) do
    if t.name == name then return t end
  end
end

local function scale() return (SCALE and SCALE > 0) and SCALE or 1 end
app.scale = scale

------------------------------------------------------------------------
-- Fonts, sizes and colours
------------------------------------------------------------------------

local function colours() return S.colours end

-- Re-opens fonts and recomputes sizes after a change of settings or of
-- the window size.
local function refresh_metrics()
  local st = S.settings
  local px = st.font_size * scale()
  S.faces = typeface.set(st.font, px) or S.faces
  S.ui = typeface.set("sans", px * 0.85) or S.ui
  typeface.forget({ S.faces, S.ui })
  S.colours, S.theme_name = themes.get(st.theme)
  local f = S.faces:get(0)
  S.margin = math.floor(24 * scale())
  local avg = f:width("abcdefghijklmnopqrstuvwxyz") / 26
  local want = math.floor(avg * st.column)
  S.column = math.max(100, math.min(want, S.W - 2 * S.margin))
  S.status_h = S.ui:get(0).height + math.floor(10 * scale())
  S.input_h = f.height + math.floor(18 * scale())
  S.gap = math.floor(f.height * 0.6)
  if S.tr then
    S.tr:configure(S.faces, S.column, S.gap)
    S.tr:repaint()
  end
end

local function text_canvas(face, s, col)
  if s == "" then return nil end
  return face.font:text(s, col)
end

-- Draws one line of text onto a background of colour bg; returns its
-- width. bold uses the bold face of the UI set.
local function draw_text(win, face, s, col, x, y, bg, bold)
  if bold and S.ui and face == S.ui:get(0) then face = S.ui:get(2) end
  local cv = text_canvas(face, s, col)
  if cv then
    local w, h = cv:size()
    win:clear(x, y, w, h, themes.under(bg))
    cv:blend(win, x, y)
    return w
  end
  return 0
end

-- Draws text cut to a width (with "…" when cut).
local function draw_text_fit(win, face, s, col, x, y, w, bg)
  if face:width(s) > w then
    local utf = require("utf")
    while #s > 0 and face:width(s .. "…") > w do s = s:sub(1, #s - utf.prev_len(s, #s)) end
    s = s .. "…"
  end
  return draw_text(win, face, s, col, x, y, bg)
end
app.draw_text, app.draw_text_fit = draw_text, draw_text_fit

------------------------------------------------------------------------
-- Speech
------------------------------------------------------------------------

local function speak(text, force)
  if not (S.settings.speech or force) then return end
  local plain = markup.plain(text):gsub("%s+", " ")
  if plain:match("^%s*$") then return end
  system.speak(plain)
  S.spoke_at = system.time()
end

local function silence()
  system.speak("")
  S.spoke_at = nil
end

------------------------------------------------------------------------
-- Dirty regions and presenting
------------------------------------------------------------------------

local function dirty(what) S.dirty[what or "all"] = true end
app.dirty = dirty

-- Geometry of the game screen.
local function game_rects()
  local W, H = S.W, S.H
  local top = S.status_h
  local input_y = H - S.input_h
  return {
    status = { 0, 0, W, top },
    text = { 0, top, W, math.max(10, input_y - top) },
    input = { 0, input_y, W, S.input_h },
  }
end

local function draw_status(win)
  local c = colours()
  local W = S.W
  win:clear(0, 0, W, S.status_h, c.status_bg)
  local face = S.ui:get(0)
  local cx = math.floor((W - S.column) / 2)
  local y = math.floor((S.status_h - face.height) / 2)
  local right = S.session and S.session.info.title or ""
  local rw = face:width(right)
  if rw > S.column / 2 then right, rw = "", 0 end
  draw_text_fit(win, face, S.status or "", c.status_fg, cx, y, S.column - rw - 20, c.status_bg)
  if right ~= "" then draw_text(win, face, right, c.dim, cx + S.column - rw, y, c.status_bg) end
end

local function draw_input(win)
  local c = colours()
  local r = game_rects().input
  win:clear(r[1], r[2], r[3], r[4], c.bg)
  local cx = math.floor((S.W - S.column) / 2)
  win:clear(cx, r[2], S.column, math.max(1, math.floor(scale())), c.rule)
  local face = S.faces:get(0)
  local y = r[2] + math.floor((r[4] - face.height) / 2)
  if S.more then
    draw_text(win, S.faces:get(1), "— more — (Space)", c.dim, cx, y, c.bg)
    return
  end
  local prompt = "> "
  local pw = face:width(prompt)
  draw_text(win, face, prompt, c.input, cx, y, c.bg)
  local e = S.edit
  local avail = S.column - pw - 4
  local caret_x = face:width(e.text:sub(1, e.caret))
  local shift = 0
  if caret_x > avail then shift = caret_x - avail end
  local cv = text_canvas(face, e.text, c.input)
  if cv then
    local tw, th = cv:size()
    local sw = math.min(tw - shift, avail + 4)
    if sw > 0 then
      win:clear(cx + pw, y, sw, th, themes.under(c.bg))
      cv:blend(shift, 0, sw, th, win, cx + pw, y)
    end
  end
  win:clear(cx + pw + caret_x - shift, y, math.max(2, math.floor(2 * scale())), face.height, c.caret)
end

local function draw_game(win, parts)
  local rects = game_rects()
  if parts.all or parts.status then draw_status(win) end
  if parts.all or parts.text then
    local r = rects.text
    S.tr:configure(S.faces, S.column, S.gap)
    S.tr:draw(win, r[1], r[2] + math.floor(8 * scale()), r[3], r[4] - math.floor(8 * scale()), colours(), S.hover)
    win:clear(r[1], r[2], r[3], math.floor(8 * scale()), colours().bg)
  end
  if parts.all or parts.input then draw_input(win) end
end

local function draw_library(win)
  local c = colours()
  local W, H = S.W, S.H
  win:clear(c.bg)
  local face, bold = S.ui:get(0), S.ui:get(2)
  local col = math.min(W - 2 * S.margin, math.floor(S.column * 1.1))
  local x = math.floor((W - col) / 2)
  local y = math.floor(24 * scale())
  draw_text(win, S.faces.heading_face, "Lanternix", c.fg, x, y, c.bg)
  y = y + S.faces.heading_face.height + math.floor(4 * scale())
  draw_text(win, face, "Type to filter · Enter to play · Esc for the menu", c.dim, x, y, c.bg)
  y = y + face.height + math.floor(12 * scale())
  -- filter field
  local lib = S.lib
  win:clear(x, y, col, face.height + 8, c.status_bg)
  local shown = lib.filter == "" and "Search…" or lib.filter
  local fw = draw_text(win, face, shown, lib.filter == "" and c.dim or c.input, x + 6, y + 4, c.status_bg)
  if lib.filter ~= "" then win:clear(x + 6 + fw + 1, y + 3, 2, face.height + 2, c.caret) end
  y = y + face.height + 8 + math.floor(12 * scale())
  local row_h = face.height * 2 + math.floor(10 * scale())
  lib.rows = {}
  local list = lib.shown
  if #list == 0 then
    local msg = #lib.entries == 0 and "No games yet. Put game folders or .gpk files in:" or "No game matches."
    draw_text(win, face, msg, c.dim, x, y, c.bg)
    if #lib.entries == 0 then draw_text(win, face, library.user_games_dir(), c.fg, x, y + face.height + 4, c.bg) end
    return
  end
  local fits = math.max(1, math.floor((H - y - 10) / row_h))
  if lib.sel < lib.top then lib.top = lib.sel end
  if lib.sel >= lib.top + fits then lib.top = lib.sel - fits + 1 end
  lib.top = math.max(1, math.min(lib.top, math.max(1, #list - fits + 1)))
  for i = lib.top, math.min(#list, lib.top + fits - 1) do
    local e = list[i]
    local sel = i == lib.sel
    if sel then win:clear(x - 6, y, col + 12, row_h - 4, c.select_bg) end
    local fg = sel and c.select_fg or c.fg
    local sub = sel and c.select_fg or c.dim
    local rowbg = sel and c.select_bg or c.bg
    draw_text_fit(win, bold, e.title, fg, x, y + 3, col, rowbg)
    local second = e.author and (e.author .. " · " .. e.file) or e.file
    if e.played then second = second .. " · played " .. os.date("%d %b %Y", e.played) end
    draw_text_fit(win, face, second, sub, x, y + 3 + face.height, col, rowbg)
    lib.rows[#lib.rows + 1] = { i = i, y = y, h = row_h - 4, x = x - 6, w = col + 12 }
    y = y + row_h
  end
end

local function draw_panel(win)
  local p = S.panel
  local c = colours()
  win:clear(c.bg)
  local face = S.ui:get(0)
  local col = math.min(S.W - 2 * S.margin, S.column)
  local x = math.floor((S.W - col) / 2)
  local y = math.floor(40 * scale())
  draw_text(win, S.faces.heading_face, p.title, c.error, x, y, c.bg)
  y = y + S.faces.heading_face.height + math.floor(12 * scale())
  local lay = require("textlayout").wrap(markup.parse(markup.esc(p.text))[1] or { kind = "text", runs = {} }, col, S.faces)
  for _, line in ipairs(lay.lines) do
    for _, s in ipairs(line.segs) do draw_text(win, s.face, s.text, c.fg, x + s.x, y + line.y, c.bg) end
  end
  y = y + lay.height + math.floor(20 * scale())
  draw_text(win, face, "Press Enter to go back to the library.", c.dim, x, y, c.bg)
end

local function draw_menu(win)
  if S.menu then
    S.menu:draw(win, S.W, S.H, S.ui:get(0), colours(), scale(), draw_text)
  end
end

-- Redraws what is dirty and presents it.
local function draw()
  local parts = S.dirty
  if not next(parts) then return end
  S.dirty = {}
  local win = S.win
  if not win then
    win = gfx.win()
    S.win = win
    if not win then return end
    parts = { all = true }
  end
  local W, H = win:size()
  if W ~= S.W or H ~= S.H then
    S.W, S.H = W, H
    refresh_metrics()
    parts = { all = true }
  end
  if S.menu or tools_ask("overlay") then parts = { all = true } end
  if S.panel then
    draw_panel(win)
  elseif S.screen == "game" then
    draw_game(win, parts)
  else
    draw_library(win)
  end
  draw_menu(win)
  tools_tell("draw", win)
  if parts.all or S.menu then
    gfx.flip()
  else
    local rects = game_rects()
    local y0, y1 = H, 0
    for k in pairs(parts) do
      local r = rects[k]
      if r then y0 = math.min(y0, r[2]) y1 = math.max(y1, r[2] + r[4]) end
    end
    if y1 > y0 then gfx.flip(0, y0, W, y1 - y0) end
  end
  S.frames = (S.frames or 0) + 1
end
app.draw = draw

------------------------------------------------------------------------
-- Settings
------------------------------------------------------------------------

local function apply_settings(save)
  refresh_metrics()
  if save then settings_mod.save(S.settings) end
  dirty()
end

local function change_font_size(dir)
  if dir == 0 then S.settings.font_size = settings_mod.by_key.font_size.default
  else settings_mod.step(S.settings, "font_size", dir) end
  apply_settings(true)
end

local function toggle_fullscreen()
  S.fullscreen = not S.fullscreen
  system.window_mode(S.fullscreen and "fullscreen" or "normal")
  S.win = nil
  dirty()
end

------------------------------------------------------------------------
-- Library
------------------------------------------------------------------------

local function library_dirs()
  local dirs = { storage.join(DATADIR, "games"), library.user_games_dir() }
  for _, d in ipairs(S.extra_dirs or {}) do dirs[#dirs + 1] = d end
  return dirs
end

local function refresh_library()
  S.index = library.load_index()
  S.lib.entries = library.entries(library.scan(library_dirs()), S.index)
  S.lib.shown = library.filter(S.lib.entries, S.lib.filter)
  S.lib.sel = math.max(1, math.min(S.lib.sel, #S.lib.shown))
end

local function lib_refilter()
  S.lib.shown = library.filter(S.lib.entries, S.lib.filter)
  S.lib.sel, S.lib.top = 1, 1
  dirty()
  local e = S.lib.shown[1]
  if e then speak(e.title, false) end
end

------------------------------------------------------------------------
-- The game
------------------------------------------------------------------------

local function add_text(text, role)
  if text and text ~= "" then
    S.tr:add(text, role)
    if S.session and role ~= "note" then S.session:keep(role, text) end
  end
end
app.add_text = add_text

local function show_error_text(err)
  add_text(markup.esc("The game raised an error: " .. tostring(err)), "error")
  system.log("game error: " .. tostring(err))
end

local function update_status()
  if S.session then
    S.status = S.session:status()
    dirty("status")
  end
end
app.update_status = update_status

-- Pages a long answer: when it does not fit, the view stops at its start
-- and the "more" mark shows until the reader has seen it all.
local function page_from(first)
  S.tr:to_end()
  if first <= S.tr:count() then
    S.tr:show_from(first)
    S.more = not S.tr.follow
  end
end

local function end_more()
  S.more = false
  S.tr:to_end()
end

local function more_page()
  local lh = S.faces:get(0).height
  S.tr:scroll(S.tr.view_h - lh * 2)
  if S.tr.follow then S.more = false end
  dirty()
end

-- Sends a command as the player typed it (or clicked it) and shows the
-- answer. Meta commands (@...) take no turn and are not autosaved.
-- from_menu: the menu sent it; it is not kept in the history and shows
-- as the given note instead of an echo.
local function send(command, from_menu)
  if not S.session then return end
  if tools_ask("sending", command) then return end
  if S.more then end_more() end
  silence()
  S.tr.turn = S.tr.turn + 1
  local first = S.tr:count() + 1
  if from_menu then
    add_text(markup.esc(from_menu), "note")
  else
    S.edit:remember(command)
    S.edit:set("")
    add_text(markup.esc("> " .. command), "input")
  end
  local ok, answer, err = S.session:cmd(command)
  add_text(answer, "output")
  if err then show_error_text(err) end
  S.session:log(command, answer)
  if command:sub(1, 1) ~= "@" or command:match("^@undo") or command:match("^@load") or command:match("^@restart") then
    S.session:autosave()
  end
  update_status()
  page_from(first)
  speak(answer)
  S.last_ok = ok
  tools_tell("sent", command, ok, answer, err)
  dirty()
end
app.send = send

local function choose_link(link)
  send(link.cmd)
end

local function load_image_for(sess)
  return function(file)
    if not sess.dir then return nil end
    -- Pictures come from inside the game folder only.
    if file:sub(1, 1) == "/" or file:find("%.%.") then return nil end
    return gfx.new(storage.join(sess.dir, file))
  end
end

local function open_panel(title, text)
  S.panel = { title = title, text = text }
  S.menu = nil
  speak(title .. ". " .. text, false)
  dirty()
end

function app.open_game(path)
  path = storage.absolute(path)
  if S.session then app.close_game(true) end
  tools_tell("opening", path)
  local sess, err = session_mod.open(path)
  if not sess then
    open_panel("This game could not be opened", tostring(err) .. "\n\n" .. path)
    return false
  end
  S.session = sess
  S.screen = "game"
  S.tr = transcript.new()
  S.tr.load_image = load_image_for(sess)
  S.tr:configure(S.faces, S.column, S.gap)
  S.edit = editline.new(sess.state.history)
  S.more, S.hover = false, nil
  local info = sess:read_info()
  system.title((info.title and info.title ~= "" and (info.title .. " — ") or "") .. "Lanternix")
  library.played(S.index, path, info)
  library.save_index(S.index)
  local resumed, start_answer = false, nil
  if sess.state.autosave then
    local screen = sess.state.screen
    sess.state.screen = {}
    for _, b in ipairs(screen) do
      if type(b) == "table" and type(b.text) == "string" then add_text(b.text, b.role) end
    end
    local ok, answer, gerr = sess:cmd("@load autosave")
    if ok then
      resumed = true
      add_text("{i:Welcome back. The story continues where you left it.}", "note")
      local last = screen[#screen]
      if #screen == 0 then
        local _, look = sess:cmd("@look")
        add_text(look, "output")
        last = { text = look }
      end
      speak("Welcome back. " .. (type(last) == "table" and type(last.text) == "string" and last.text or ""))
    elseif gerr then
      show_error_text(gerr)
    end
    if not resumed and answer ~= "" then add_text(markup.esc((markup.plain(answer))), "note") end
  end
  if not resumed then
    S.tr:clear()
    sess.state.screen = {}
    local _, answer, gerr = sess:cmd("@start")
    start_answer = answer
    add_text(answer, "output")
    if gerr then show_error_text(gerr) end
    sess:log(nil, answer)
    speak(answer)
    page_from(1)
  end
  tools_tell("opened", sess, resumed, start_answer)
  update_status()
  sess:save_state()
  dirty()
  return true
end

function app.close_game(keep_screen)
  if S.session then
    S.session:close()
    S.session = nil
  end
  S.menu = nil
  if not keep_screen then
    S.screen = "library"
    S.lib.filter, S.lib.sel, S.lib.top = "", 1, 1
    system.title("Lanternix")
    refresh_library()
  end
  dirty()
end

------------------------------------------------------------------------
-- Menus
------------------------------------------------------------------------

local function open_menu(m)
  m.parent = S.menu
  S.menu = m
  speak(m.title .. ". " .. m:spoken(), false)
  dirty()
end
app.open_menu = open_menu

local function close_menu()
  S.menu = S.menu and S.menu.parent
  if S.menu then speak(S.menu:spoken(), false) end
  dirty()
end

local function close_all_menus()
  S.menu = nil
  dirty()
end
app.close_all_menus = close_all_menus

local function settings_menu()
  local items = {}
  for _, spec in ipairs(settings_mod.schema) do
    items[#items + 1] = {
      label = spec.label,
      value = function() return settings_mod.describe(S.settings, spec.key) end,
      change = function(dir)
        settings_mod.step(S.settings, spec.key, dir)
        apply_settings(true)
        speak(spec.label .. " " .. settings_mod.describe(S.settings, spec.key), false)
      end,
    }
  end
  items[#items + 1] = { label = "Done", action = function() close_menu() return true end }
  return menu.new({ title = "Settings", items = items })
end

local KEYS_TEXT = {
  "Enter: send the command", "Up / Down: earlier commands", "Tab: complete a word",
  "Ctrl+Left / Right: move by word", "Ctrl+U / K / W: delete to start / to end / word",
  "Page Up / Down, wheel: scroll", "Ctrl+Home / End: start / end of the story",
  "Click a link: send it; click a word: type it", "1-9: pick a choice",
  "Ctrl+plus / minus / 0: text size", "F11 or Alt+Enter: full screen",
  "F8: read answers aloud", "Esc or F1: this menu",
  "F9: the turn timeline; Alt+Left / Right: a turn back / forward",
  "F10: a postcard (a picture of the screen)", "F12: the console (with --debug)",
}

local function lines_menu(title, lines)
  local items = {}
  for _, l in ipairs(lines) do items[#items + 1] = { label = l, text = true } end
  items[#items + 1] = { label = "Back", action = function() close_menu() return true end }
  return menu.new({ title = title, items = items })
end

local function quit()
  S.running = false
  if S.session then S.session:close() S.session = nil end
end
app.quit = quit

local function save_menu()
  local sess = S.session
  local items = {}
  for i = #sess.state.saves, 1, -1 do
    local sv = sess.state.saves[i]
    items[#items + 1] = { label = sv.name .. "  (" .. os.date("%Y-%m-%d %H:%M", sv.time) .. ")", fill = sv.name }
  end
  return menu.new({
    title = "Save as (type a name, Enter)", items = items, field = "Save " .. (#sess.state.saves + 1),
    on_field = function(name)
      local ok, msg = sess:save(name)
      close_all_menus()
      add_text(markup.esc(ok and ("Saved as “" .. session_mod.clean_name(name) .. "”.") or msg), ok and "note" or "error")
      speak(ok and "Saved." or msg, false)
      S.tr:to_end()
      return true
    end,
  })
end

local function restore_menu()
  local items = {}
  for _, sv in ipairs(S.session:list_saves()) do
    local when = sv.time and ("  (" .. os.date("%Y-%m-%d %H:%M", sv.time) .. ")") or ""
    items[#items + 1] = {
      label = sv.name .. when,
      action = function()
        close_all_menus()
        send("@load " .. sv.name, "Restoring “" .. sv.name .. "”.")
        return true
      end,
    }
  end
  if #items == 0 then items[1] = { label = "No saves yet.", text = true } end
  items[#items + 1] = { label = "Back", action = function() close_menu() return true end }
  return menu.new({ title = "Restore", items = items })
end

local function about_lines()
  local lines = { "Lanternix " .. app.VERSION .. ", a player for interactive fiction." }
  if S.session then
    local info = S.session.info
    for _, k in ipairs({ "title", "author", "version", "library" }) do
      if info[k] then lines[#lines + 1] = k:sub(1, 1):upper() .. k:sub(2) .. ": " .. info[k] end
    end
  end
  lines[#lines + 1] = "Settings: " .. settings_mod.path()
  lines[#lines + 1] = "Your games: " .. library.user_games_dir()
  return lines
end

local function main_menu()
  local items = {}
  local function add(label, fn) items[#items + 1] = { label = label, action = fn } end
  if S.screen == "game" and S.session then
    add("Resume", function() close_all_menus() return true end)
    add("Save…", function() open_menu(save_menu()) return true end)
    add("Restore…", function() open_menu(restore_menu()) return true end)
    add("Undo", function() close_all_menus() send("@undo", "Undo.") return true end)
    add("Restart", function() close_all_menus() send("@restart", "Restarting.") return true end)
    add("Transcript", function()
      open_menu(lines_menu("Transcript", { "This session is written to:", S.session.transcript_path }))
      return true
    end)
    tools_tell("menu", add)
  end
  add("Settings…", function() open_menu(settings_menu()) return true end)
  add("Keys", function() open_menu(lines_menu("Keys", KEYS_TEXT)) return true end)
  add("About", function() open_menu(lines_menu("About", about_lines())) return true end)
  if S.screen == "game" then
    add("Back to the library", function() app.close_game() return true end)
  end
  add("Quit", function() quit() return true end)
  return menu.new({ title = S.screen == "game" and "Menu" or "Lanternix", items = items })
end
app.open_main_menu = function() open_menu(main_menu()) end

------------------------------------------------------------------------
-- Events
------------------------------------------------------------------------

local MOD_KEYS = {
  ["left ctrl"] = "ctrl", ["right ctrl"] = "ctrl", ["left shift"] = "shift", ["right shift"] = "shift",
  ["left alt"] = "alt", ["right alt"] = "alt", ["left gui"] = "gui", ["right gui"] = "gui",
}

-- Keys that work everywhere. Returns true when handled.
local function global_key(name, mods)
  if name == "f11" or (mods.alt and (name == "return" or name == "keypad enter")) then
    toggle_fullscreen()
    return true
  end
  if mods.ctrl and (name == "=" or name == "keypad +" or name == "+") then change_font_size(1) return true end
  if mods.ctrl and (name == "-" or name == "keypad -") then change_font_size(-1) return true end
  if mods.ctrl and (name == "0" or name == "keypad 0") then change_font_size(0) return true end
  if name == "f8" then
    S.settings.speech = not S.settings.speech
    settings_mod.save(S.settings)
    if S.settings.speech then speak("Speech on.", true) else silence() end
    return true
  end
  if mods.ctrl and name == "q" then quit() return true end
  return false
end

local function completion_candidates(prefix)
  local set = S.tr:visible_words({})
  for _, v in ipairs(VERBS) do set[v] = true end
  local list = {}
  for w in pairs(set) do
    if #w > #prefix and w:sub(1, #prefix) == prefix then list[#list + 1] = w end
  end
  table.sort(list)
  return list
end

local function game_key(name, mods)
  if S.more then
    if name == "space" or name == "return" or name == "keypad enter" or name == "pagedown" or name == "down" then
      more_page()
      return
    elseif not MOD_KEYS[name] then
      end_more()
      dirty()
    end
  end
  local tr = S.tr
  local page = math.max(20, tr.view_h - S.faces:get(0).height * 2)
  if name == "pageup" then tr:scroll(-page) dirty("text") return end
  if name == "pagedown" then tr:scroll(page) dirty("text") return end
  if mods.ctrl and name == "home" then tr:to_start() dirty("text") return end
  if mods.ctrl and name == "end" then tr:to_end() dirty("text") return end
  if name == "tab" then
    local _, list = S.edit:complete(completion_candidates)
    if list and S.settings.speech then speak(table.concat(list, ", ", 1, math.min(#list, 8)), false) end
    dirty("input")
    return
  end
  local r = S.edit:key(name, mods)
  if r == "submit" then
    local line = S.edit.text
    if line:match("%S") then send(line) end
  elseif r then
    dirty("input")
  end
end

local function on_key(name)
  local mods = S.mods
  if MOD_KEYS[name] then mods[MOD_KEYS[name]] = true return end
  if global_key(name, mods) then return end
  if tools_ask("key", name, mods) then return end
  if S.panel then
    if name == "return" or name == "escape" or name == "keypad enter" or name == "space" then
      S.panel = nil
      S.screen = "library"
      refresh_library()
      dirty()
    end
    return
  end
  if S.menu then
    local r = S.menu:key(name, mods, app)
    if r == "close" then close_menu()
    elseif r then
      if S.menu and (name == "up" or name == "down" or name == "tab" or name == "left" or name == "right") then
        speak(S.menu:spoken(), false)
      end
      dirty()
    end
    return
  end
  if name == "f1" then open_menu(main_menu()) return end
  if name == "escape" then
    -- The first Escape silences speech that may still be going on.
    if S.spoke_at and system.time() - S.spoke_at < 20 then silence() return end
    open_menu(main_menu())
    return
  end
  if S.screen == "game" then
    game_key(name, mods)
  else
    local lib = S.lib
    if name == "up" then lib.sel = math.max(1, lib.sel - 1)
    elseif name == "down" then lib.sel = math.min(#lib.shown, lib.sel + 1)
    elseif name == "pageup" then lib.sel = math.max(1, lib.sel - 5)
    elseif name == "pagedown" then lib.sel = math.min(#lib.shown, lib.sel + 5)
    elseif name == "home" then lib.sel = 1
    elseif name == "end" then lib.sel = #lib.shown
    elseif name == "return" or name == "keypad enter" then
      local e = lib.shown[lib.sel]
      if e then app.open_game(e.path) end
      return
    elseif name == "backspace" then
      lib.filter = lib.filter:sub(1, #lib.filter - require("utf").prev_len(lib.filter, #lib.filter))
      lib_refilter()
      return
    else
      return
    end
    local e = lib.shown[lib.sel]
    if e then speak(e.title, false) end
    dirty()
  end
end

local function on_text(text)
  -- Text comes only from keys pressed without Ctrl.
  S.mods.ctrl = false
  if tools_ask("text", text) then return end
  if S.panel then return end
  if S.menu then
    if S.menu:text(text) then dirty() end
    return
  end
  if S.screen == "game" then
    if S.more then end_more() dirty() end
    -- With an empty line, a number picks a choice of the latest answer.
    local n = tonumber(text)
    if n and n >= 1 and n <= 9 and S.edit.text == "" then
      local choices = S.tr:choices()
      if choices[n] then choose_link(choices[n]) return end
    end
    S.edit:insert(text)
    dirty("input")
  else
    S.lib.filter = S.lib.filter .. text
    lib_refilter()
  end
end

local function on_mouse_down(button, x, y)
  if S.panel then return end
  if S.menu then
    local i = S.menu:item_at(x, y)
    if i and button == "left" then
      local r = S.menu:activate(i, app)
      if r == "close" then close_menu() end
      dirty()
    elseif not S.menu:inside(x, y) then
      close_menu()
    end
    return
  end
  if S.screen == "game" then
    if S.more then more_page() return end
    local word = S.tr:hit(x, y)
    if not word or button ~= "left" then return end
    if word.link then
      choose_link(word.link)
    else
      local w = word.text:gsub("^[%p]+", ""):gsub("[%p]+$", ""):lower()
      if w ~= "" then
        local e = S.edit
        local before = e.text:sub(1, e.caret)
        if before ~= "" and not before:match("%s$") then w = " " .. w end
        e:insert(w .. " ")
        dirty("input")
      end
    end
  else
    for _, r in ipairs(S.lib.rows or {}) do
      if y >= r.y and y < r.y + r.h and x >= r.x and x < r.x + r.w then
        S.lib.sel = r.i
        local e = S.lib.shown[r.i]
        if e then app.open_game(e.path) end
        return
      end
    end
  end
end

local function on_motion(x, y)
  if S.menu then
    local i = S.menu:item_at(x, y)
    if i and i ~= S.menu.index then S.menu.index = i dirty() end
    return
  end
  if S.screen == "game" and S.tr then
    local word = S.tr:hit(x, y)
    local link = word and word.link
    if link ~= S.hover then
      S.hover = link
      dirty("text")
    end
  end
end

local function on_wheel(dy)
  if S.menu then S.menu:move(dy > 0 and -1 or 1) dirty() return end
  if S.screen == "game" and S.tr then
    local lh = S.faces:get(0).height
    S.tr:scroll(-dy * lh * 3)
    if S.more and S.tr.follow then S.more = false end
    dirty("text")
    if S.more == false then dirty("input") end
  elseif S.screen == "library" then
    local lib = S.lib
    lib.sel = math.max(1, math.min(#lib.shown, lib.sel - dy))
    dirty()
  end
end

-- One event, as system.poll gives it.
function app.handle(ev, a, b, c, d)
  if ev == "quit" then
    quit()
  elseif ev == "keydown" then
    on_key(a)
  elseif ev == "keyup" then
    if MOD_KEYS[a] then S.mods[MOD_KEYS[a]] = false end
  elseif ev == "text" then
    on_text(a)
  elseif ev == "mousedown" then
    on_mouse_down(a, b, c)
  elseif ev == "mousemotion" then
    on_motion(a, b)
  elseif ev == "mousewheel" then
    on_wheel(a)
  elseif ev == "resized" then
    S.win = nil
    dirty()
  elseif ev == "exposed" then
    dirty()
  elseif ev == "save" then
    if S.session then S.session:autosave() end
  end
end

-- Shows a failure of the front end itself and keeps going.
local function report(err)
  system.log("Lanternix: " .. tostring(err))
  if S.session and S.tr then
    add_text(markup.esc("Something went wrong in the player: " .. tostring(err)), "error")
    S.menu = nil
  else
    S.menu = nil
    S.panel = { title = "Something went wrong", text = tostring(err) }
  end
  dirty()
end

-- Handles every queued event, then redraws what changed.
function app.pump()
  while S.running do
    local ev = { system.poll() }
    if not ev[1] then break end
    local ok, err = xpcall(function() app.handle(unpack(ev, 1, 5)) end, debug.traceback)
    if not ok then report(err) end
  end
  if S.running then
    local tok, terr = xpcall(function() tools_tell("tick") end, debug.traceback)
    if not tok then report(terr) end
    -- The automatic theme follows the clock.
    if S.settings.theme == "auto" then
      local _, name = themes.get("auto")
      if name ~= S.theme_name then apply_settings(false) end
    end
    local ok, err = xpcall(draw, debug.traceback)
    if not ok then report(err) S.dirty = {} end
  end
end

function app.run()
  while S.running do
    app.pump()
    if S.running and not next(S.dirty) then
      -- Idle: sleep until input arrives (the clock is looked at every
      -- half minute for the automatic theme).
      system.wait(app.idle_wait or 30)
    end
  end
  if S.session then S.session:close() S.session = nil end
end

------------------------------------------------------------------------
-- Start-up
------------------------------------------------------------------------

app.USAGE = [[
Usage: lanternix [GAME]
Plays interactive fiction. GAME is a game folder or a .gpk file; without
it the library of your games opens.

Options:
  -h, --help     show this help and exit
  -v, --version  show the version and exit
  --debug        run the game trusted, with error tracebacks, the error
                 overlay, the console (F12) and reloading of changed scripts
  --replay ...   play a command file without a window (--replay --help)

Games are looked for in DATADIR/games and in $XDG_DATA_HOME/lanternix/games.
Settings: $XDG_CONFIG_HOME/lanternix/settings.lua]]

-- Reads the command line. Returns what to do: "help", "version", or nil,
-- and the game path if one was given.
function app.parse_args(args)
  local game, opts = nil, {}
  for i = 2, #args do
    local a = args[i]
    if a == "-h" or a == "--help" then return "help"
    elseif a == "-v" or a == "--version" then return "version"
    elseif a == "--debug" then opts.debug = true
    elseif a:sub(1, 1) == "-" and a ~= "-" then return "bad", a
    elseif not game then game = a end
  end
  return nil, game, opts
end

-- Questions and requests of the front end's engine-side script
-- (lanternix.lua), which reaches them through core_eval and the core
-- module. Game text arrives as data (quoted by that script), never as code.
function app.engine_query(key)
  if not S then return nil end
  if key == "savedir" then
    local sess = S.session or session_mod.opening
    return sess and sess.save_dir or ""
  elseif key == "markup" then
    return "i b h a img"
  elseif key == "theme" then
    return S.theme_name
  end
  return tools_ask("query", key)
end

function app.engine_service(name, text)
  if not S or type(text) ~= "string" then return nil end
  if name == "title" then
    system.title(text:sub(1, 200) .. " — Lanternix")
    return true
  elseif name == "speak" then
    speak(text, false)
    return true
  elseif name == "output" then
    io.stdout:write(text)
    return true
  end
end

-- A small lantern as the window icon.
function app.set_icon()
  local icon = gfx.new(32, 32)
  if not icon then return end
  local frame, glass, flame = { 0x3A, 0x2E, 0x22 }, { 0xF2, 0xC1, 0x5A }, { 0xFF, 0xF1, 0xC8 }
  icon:clear(13, 1, 6, 2, frame)
  icon:clear(11, 3, 2, 4, frame) icon:clear(19, 3, 2, 4, frame)
  icon:clear(8, 7, 16, 3, frame)
  icon:clear(9, 10, 14, 16, glass)
  icon:clear(9, 10, 2, 16, frame) icon:clear(21, 10, 2, 16, frame)
  icon:clear(14, 14, 4, 8, flame)
  icon:clear(7, 26, 18, 4, frame)
  gfx.icon(icon)
end

-- Sets the player up. args is ARGS; returns false when the player should
-- stop at once (after --help or --version).
function app.init(args)
  local what, game, opts = app.parse_args(args or {})
  if what == "help" then print(app.USAGE) return false end
  if what == "version" then print("lanternix " .. app.VERSION) return false end
  if what == "bad" then
    io.stderr:write("lanternix: unknown option " .. game .. "\n" .. app.USAGE .. "\n")
    os.exit(2, true)
  end
  S = {
    running = true, dirty = { all = true }, mods = {}, W = 0, H = 0, screen = "library", debug = opts.debug == true,
    settings = settings_mod.load(), lib = { filter = "", sel = 1, top = 1, entries = {}, shown = {} },
  }
  app.state = S
  if opts.debug then parlour.debug(true) end
  app.tools = {}
  for _, name in ipairs({ "postcard", "devtools", "timeline" }) do
    app.tools[#app.tools + 1] = require(name).new(app)
  end
  system.title("Lanternix")
  app.set_icon()
  system.input()
  S.win = gfx.win()
  if S.win then S.W, S.H = S.win:size() end
  refresh_metrics()
  if not S.faces then error("No DejaVu font found in " .. table.concat(typeface.dirs, ", ")) end
  refresh_library()
  if game then app.open_game(game) end
  return true
end

return app
