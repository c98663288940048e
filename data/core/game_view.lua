-- The game screen: the status bar, the transcript and the command line
-- drawn from game.lua's state, and the player's keys, typing and mouse on
-- that screen.
local themes = require("themes")
local typography = require("typography")
local selection = require("selection")
local clipboard = require("clipboard")
local view = require("view")
local game = require("game")
local speech = require("speech")
local keys = require("keys")

local game_view = {
  hover = nil,   -- the link under the mouse
}

local POPUP_ROWS = 8   -- matches shown at once under a first Tab

------------------------------------------------------------------------
-- Drawing
------------------------------------------------------------------------

-- A story's upper window under the status bar (a quote box, a menu), in
-- fixed pitch, within the text column.
local function draw_block(win)
  local h = view.block_h()
  if h == 0 then return end
  local c, mono = view.colours, view.block_face()
  local top = view.status_h
  win:clear(0, top, view.W, h, c.panel_bg)
  local cx = math.floor((view.W - view.column) / 2)
  local y = top + math.floor(6 * view.scale())
  for _, row in ipairs(game.block) do
    view.draw_text_fit(win, mono, row, c.fg, cx, y, view.column, c.panel_bg)
    y = y + mono.height
  end
end

local function draw_status(win)
  local c, face = view.colours, view.ui:get(0)
  win:clear(0, 0, view.W, view.status_h, c.status_bg)
  local cx = math.floor((view.W - view.column) / 2)
  local y = math.floor((view.status_h - face.height) / 2)
  local right = game.session and game.session.info.title or ""
  local rw = face:width(right)
  if rw > view.column / 2 then right, rw = "", 0 end
  local status = game.status or ""
  if view.typeset then status = typography.convert(status) end
  view.draw_text_fit(win, face, status, c.status_fg, cx, y, view.column - rw - 20, c.status_bg)
  if right ~= "" then view.draw_text(win, face, right, c.dim, cx + view.column - rw, y, c.status_bg) end
  draw_block(win)
end

local function draw_input(win)
  local c, sc = view.colours, view.scale()
  local r = view.game_rects().input
  win:clear(r[1], r[2], r[3], r[4], c.bg)
  local cx = math.floor((view.W - view.column) / 2)
  win:clear(cx, r[2], view.column, math.max(1, math.floor(sc)), c.rule)
  local face = view.faces:get(0)
  local y = r[2] + math.floor((r[4] - face.height) / 2)
  if game.more then
    view.draw_text(win, view.faces:get(1), "— more — (Space)", c.dim, cx, y, c.bg)
    return
  end
  if game.input == "key" then
    view.draw_text(win, view.faces:get(1), "— press a key —", c.dim, cx, y, c.bg)
    return
  end
  local prompt = "> "
  local pw = face:width(prompt)
  view.draw_text(win, face, prompt, c.input, cx, y, c.bg)
  local e = game.edit
  local avail = view.column - pw - 4
  local caret_x = face:width(e.text:sub(1, e.caret))
  local shift = 0
  if caret_x > avail then shift = caret_x - avail end
  local cv = view.text_canvas(face, e.text, c.input)
  if cv then
    local tw, th = cv:size()
    local sw = math.min(tw - shift, avail + 4)
    if sw > 0 then
      win:clear(cx + pw, y, sw, th, themes.under(c.bg))
      cv:blend(shift, 0, sw, th, win, cx + pw, y)
    end
  end
  win:clear(cx + pw + caret_x - shift, y, math.max(2, math.floor(2 * sc)), face.height, c.caret)
end

-- The matches of a Tab that found several, in a small list above the
-- command line (the one Tab goes to next is marked). Returns the rows
-- drawn, for clicks: { word, x, y, w, h }.
local function draw_matches(win, c)
  local list, face, sc = c.list, view.ui:get(0), view.scale()
  local pad = math.floor(6 * sc)
  local first = math.max(1, math.min(c.index, #list - POPUP_ROWS + 1))
  local last = math.min(#list, first + POPUP_ROWS - 1)
  local w = 0
  for i = first, last do w = math.max(w, face:width(list[i])) end
  local more = #list - (last - first + 1)
  local tail = more > 0 and (more .. " more…") or nil
  if tail then w = math.max(w, face:width(tail)) end
  local rows_n = last - first + 1 + (tail and 1 or 0)
  local lh = face.height + math.floor(2 * sc)
  local h = rows_n * lh + 2 * pad
  w = w + 2 * pad
  local input_y = view.game_rects().input[2]
  local cx = math.floor((view.W - view.column) / 2)
  local x = math.min(cx + view.faces:get(0):width("> " .. game.edit.text:sub(1, c.start)), view.W - w - 2)
  local y = math.max(view.status_h, input_y - h - 2)
  local col = view.colours
  win:clear(x - 1, y - 1, w + 2, h + 2, col.panel_border)
  win:clear(x, y, w, h, col.panel_bg)
  local rows = {}
  local ty = y + pad
  for i = first, last do
    local on = i == c.index
    if on then win:clear(x + 2, ty, w - 4, lh, col.select_bg) end
    view.draw_text(win, face, list[i], on and col.select_fg or col.fg, x + pad, ty + 1, on and col.select_bg or col.panel_bg)
    rows[#rows + 1] = { word = list[i], x = x, y = ty, w = w, h = lh }
    ty = ty + lh
  end
  if tail then view.draw_text(win, face, tail, col.dim, x + pad, ty + 1, col.panel_bg) end
  return rows
end

-- Draws the parts asked for ({ all = true } or status, text, input).
function game_view.draw(win, parts)
  local pad = math.floor(8 * view.scale())
  if parts.all or parts.status then draw_status(win) end
  if parts.all or parts.text then
    local r = view.game_rects().text
    game.tr:configure(view.faces, view.column, view.gap, view.typeset)
    local sel = game_view.selected
    -- A selection left behind by the timeline cutting the text goes.
    if sel and (sel.tr ~= game.tr or sel.a.i > game.tr:count() or sel.b.i > game.tr:count()) then
      sel, game_view.selected = nil, nil
    end
    local marked = sel and function(i, line) return selection.ranges(game.tr, sel.a, sel.b, i, line) end
    game.tr:draw(win, r[1], r[2] + pad, r[3], r[4] - pad, view.colours, game_view.hover, marked)
    win:clear(r[1], r[2], r[3], pad, view.colours.bg)
  end
  if parts.all or parts.input then draw_input(win) end
  local c = game.edit.completion
  game_view.matches = c and parts.all and draw_matches(win, c) or nil
end

------------------------------------------------------------------------
-- Input
------------------------------------------------------------------------

local function complete(settings)
  local _, list = game.edit:complete(function(prefix) return game.words:candidates(prefix) end)
  if list and settings.speech then speech.say(table.concat(list, ", ", 1, math.min(#list, 8)), false) end
  view.dirty("input")
end

-- The list of matches shows while a Tab cycles: the whole screen is drawn
-- again when it comes or goes (it lies over the text).
local function after_edit(had_matches)
  if had_matches or game.edit.completion then view.dirty() end
end

-- Keys that scroll the transcript. Returns true when name was one.
local function scroll_key(name, mods)
  local tr = game.tr
  local page = math.max(20, tr.view_h - view.faces:get(0).height * 2)
  if name == "pageup" then tr:scroll(-page)
  elseif name == "pagedown" then tr:scroll(page)
  elseif mods.ctrl and name == "home" then tr:to_start()
  elseif mods.ctrl and name == "end" then tr:to_end()
  else return false end
  view.dirty("text")
  return true
end

local function is_enter(name) return name == "return" or name == "keypad enter" end

-- While a story waits for one key: the keys that type nothing, as the
-- zplay library names them (letters and the like come as text).
local STORY_KEYS = { up = "<up>", down = "<down>", left = "<left>", right = "<right>", ["return"] = "<return>",
  ["keypad enter"] = "<return>", escape = "<escape>", backspace = "<delete>", delete = "<delete>" }
for n = 1, 12 do STORY_KEYS["f" .. n] = "<f" .. n .. ">" end

local function send_key(command)
  game.send(command, { label = command })
end

-- Ctrl+C copies the selected text as shown; Ctrl+V pastes the first line
-- of the clipboard into the command line. Returns true when name was one.
local function clipboard_key(name, mods)
  if not mods.ctrl then return false end
  if name == "c" then
    local sel = game_view.selected
    if sel then
      local ok, err = clipboard.set(selection.text(game.tr, sel.a, sel.b))
      if not ok then system.log("lanternix: copying failed: " .. tostring(err)) end
    end
    return true
  elseif name == "v" then
    local text = clipboard.get():match("^[^\r\n]*")
    if text ~= "" then
      game.edit:insert(text)
      view.dirty("input")
    end
    return true
  end
  return false
end

function game_view.key(name, mods, settings)
  if game.input == "key" and not game.more and not mods.ctrl and not mods.alt then
    if scroll_key(name, mods) then return end
    if STORY_KEYS[name] then send_key(STORY_KEYS[name]) end
    return
  end
  local had = game.edit.completion ~= nil
  game_view.edit_key(name, mods, settings)
  after_edit(had)
end

function game_view.edit_key(name, mods, settings)
  if game.more then
    if name == "space" or is_enter(name) or name == "pagedown" or name == "down" then
      game.more_page()
      return
    elseif not keys.is_modifier(name) then
      game.end_more()
      view.dirty()
    end
  end
  if scroll_key(name, mods) then return end
  if clipboard_key(name, mods) then return end
  if name == "tab" then complete(settings) return end
  local r = game.edit:key(name, mods)
  if r == "submit" then
    local line = game.edit.text
    if line:match("%S") then game.send(line) end
  elseif r then
    view.dirty("input")
  end
end

function game_view.text(text)
  if game.input == "key" and not game.more then
    send_key(text)
    return
  end
  local had = game.edit.completion ~= nil
  game_view.typed(text)
  after_edit(had)
end

function game_view.typed(text)
  if game.more then game.end_more() view.dirty() end
  -- With an empty line, a number picks a choice of the latest answer.
  local n = tonumber(text)
  if n and n >= 1 and n <= 9 and game.edit.text == "" then
    local choices = game.tr:choices()
    if choices[n] then game.send(choices[n].cmd) return end
  end
  game.edit:insert(text)
  view.dirty("input")
end

-- A click on a match of Tab takes it.
local function pick_match(x, y)
  for _, r in ipairs(game_view.matches or {}) do
    if x >= r.x and x < r.x + r.w and y >= r.y and y < r.y + r.h then
      local c = game.edit.completion
      c.index = 0
      for i, w in ipairs(c.list) do if w == r.word then c.index = i - 1 end end
      game.edit:complete()
      game.edit:insert(" ")
      view.dirty()
      return true
    end
  end
  return false
end

-- The selection of story text: { a, b } places (selection.lua), or nil;
-- the press of the left button while it may start one.
game_view.selected = nil
local press = nil
local DRAG = 4   -- pixels the mouse moves before a press is a drag

-- A click (a press and a release without a drag): a link is sent, a word
-- is typed into the command line.
local function click(x, y)
  local word, block = game.tr:hit(x, y)
  -- A story waiting for a key takes a click as Return (menus, "press any
  -- key"), unless it lands on a link.
  if game.input == "key" and not (word and word.link) then
    send_key("<return>")
    return
  end
  if not word then return end
  if word.link then
    if not game.tr:link_stale(block, word.link) then game.send(word.link.cmd) end
    return
  end
  local w = typography.plain(word.text):gsub("^[%p]+", ""):gsub("[%p]+$", ""):lower()
  if w == "" then return end
  local e = game.edit
  -- A double click selects the word instead: it takes this back.
  press.typed = { text = e.text, caret = e.caret }
  game_view.last_typed = press.typed
  local before = e.text:sub(1, e.caret)
  if before ~= "" and not before:match("%s$") then w = " " .. w end
  e:insert(w .. " ")
  view.dirty("input")
end

local function set_selection(a, b)
  game_view.selected = a and { a = a, b = b, tr = game.tr } or nil
  view.dirty("text")
end

function game_view.mouse_down(button, x, y, clicks)
  if game.more then game.more_page() return end
  if game.edit.completion then
    if pick_match(x, y) then return end
    game.edit.completion = nil
    view.dirty()
  end
  if button ~= "left" then return end
  if (clicks or 1) >= 2 then
    -- A double click selects the word under the mouse.
    local p = selection.place(game.tr, x, y)
    local typed = game_view.last_typed
    if typed then
      game.edit.text, game.edit.caret = typed.text, typed.caret
      game_view.last_typed = nil
      view.dirty("input")
    end
    if p then set_selection(selection.word(game.tr, p)) end
    press = nil
    return
  end
  game_view.last_typed = nil
  press = { x = x, y = y, place = selection.place(game.tr, x, y) }
  if game_view.selected then set_selection(nil) end
end

function game_view.mouse_up(button, x, y)
  if button ~= "left" or not press then return end
  if not press.dragging then click(press.x, press.y) end
  press = nil
end

function game_view.motion(x, y)
  if not game.tr then return end
  if press and press.place and (press.dragging or math.abs(x - press.x) + math.abs(y - press.y) >= DRAG) then
    press.dragging = true
    local p = selection.place(game.tr, x, y)
    if p then set_selection(press.place, p) end
  end
  local word, block = game.tr:hit(x, y)
  local link = word and word.link
  if link and game.tr:link_stale(block, link) then link = nil end
  if link ~= game_view.hover then
    game_view.hover = link
    view.dirty("text")
  end
end

function game_view.wheel(dy)
  if not game.tr then return end
  game.tr:scroll(-dy * view.faces:get(0).height * 3)
  game.scrolled()
  view.dirty("text")
end

return game_view
