-- Tools for authors, on with --debug:
--  * the error overlay: a script error in a command shows its message,
--    the traceback and the source lines around it over the game; Enter
--    retries the command (after reloading changed scripts), Esc closes it;
--  * hot reload: the game's scripts are watched; when one is saved
--    changed, the engine is built again and the session's commands are
--    replayed (through the turn timeline), keeping the transcript and the
--    scroll position. A script that does not compile is shown in the
--    overlay and the running game is kept; F5 reloads at once;
--  * the console (F12): a line of Lua run in the game's engine state, its
--    results shown (tables with their fields).
local markup = require("markup")
local storage = require("storage")
local typeface = require("typeface")
local editline = require("editline")
local utf = require("utf")

local devtools = {}
local D = {}
D.__index = D
D.name = "devtools"

devtools.INTERVAL = 0.5        -- seconds between looks at the scripts
local MAX_FILES, MAX_DEPTH = 2000, 6
local CONSOLE_KEEP = 500       -- lines of console output kept
local TOAST_SECONDS = 4

-- v: the player as tools see it (app.lua).
function devtools.new(v)
  local d = setmetatable({ view = v, on = v.debug == true, files = {}, check_at = 0 }, D)
  if d.on then v.wake_every(devtools.INTERVAL) end
  return d
end

------------------------------------------------------------------------
-- Scripts of the game folder
------------------------------------------------------------------------

-- The Lua scripts under dir: relative name -> text. Hidden folders are
-- left out, and the walk is bounded in depth and count.
function devtools.scan(dir)
  local files, count = {}, 0
  local function walk(path, rel, depth)
    if depth > MAX_DEPTH then return end
    for _, name in ipairs(system.readdir(path) or {}) do
      if count >= MAX_FILES then return end
      if name:sub(1, 1) ~= "." then
        local full = storage.join(path, name)
        local r = rel and (rel .. "/" .. name) or name
        if name:match("%.lua$") then
          local text = storage.read_file(full)
          if text then
            files[r] = text
            count = count + 1
          end
        elseif system.readdir(full) then
          walk(full, r, depth + 1)
        end
      end
    end
  end
  walk(dir, nil, 1)
  return files
end

-- Names of scripts added, changed or removed between two scans, sorted.
function devtools.changes(old, new)
  local list = {}
  for name, text in pairs(new) do
    if old[name] ~= text then list[#list + 1] = name end
  end
  for name in pairs(old) do
    if new[name] == nil then list[#list + 1] = name end
  end
  table.sort(list)
  return list
end

------------------------------------------------------------------------
-- Error reports
------------------------------------------------------------------------

-- Splits an error text into its message, its traceback lines and the
-- source lines around the first place in it that is a script of the game
-- folder dir: { title, message, trace = { ... }, file, line, source =
-- { { number, text } ... } }.
function devtools.describe(err, dir, title)
  err = tostring(err or "")
  local message, trace = err:match("^(.-)\n%s*stack traceback:\n(.*)$")
  message = message or err
  local r = { title = title, message = message, trace = {}, source = {} }
  for line in (trace or ""):gmatch("[^\n]+") do
    line = storage.short_paths(line:gsub("\t", "  "), { dir })
    if not line:find("[C]: in function 'xpcall'", 1, true) then r.trace[#r.trace + 1] = line end
  end
  if not dir then return r end
  for file, number in err:gmatch("([^%s:\"'%[%]]+%.lua):(%d+):") do
    local path = file:sub(1, 1) == "/" and file or storage.join(dir, file)
    local inside = path:sub(1, #dir + 1) == dir .. "/" and not path:find("/%.%./")
    local text = inside and storage.read_file(path)
    if text then
      r.file, r.line = file, tonumber(number)
      local n = 0
      for l in (text .. "\n"):gmatch("([^\n]*)\n") do
        n = n + 1
        if n >= r.line - 3 and n <= r.line + 3 then r.source[#r.source + 1] = { n, (l:gsub("\t", "  ")) } end
        if n > r.line + 3 then break end
      end
      break
    end
  end
  return r
end

------------------------------------------------------------------------
-- Hot reload
------------------------------------------------------------------------

function D:opening()
  self.files, self.report, self.down, self.toast, self.owed = {}, nil, nil, nil, false
end

function D:opened(sess)
  if self.on and sess.dir then self.files = devtools.scan(sess.dir) end
end

local function session_dir(self)
  local sess = self.view.session()
  return sess and sess.dir
end

function D:show(report)
  self.report = report
  self.view.dirty()
end

function D:say(text)
  self.toast = { text = text, till = system.time() + TOAST_SECONDS }
  system.log("lanternix: " .. text)
  self.view.dirty()
end

-- Looks at the scripts (now, or when the interval has passed) and reloads
-- the game when one changed. Returns true when a reload was tried.
function D:check(now)
  local dir = session_dir(self)
  if not (self.on and dir) then return false end
  local t = system.time()
  if not now and t < self.check_at then return false end
  self.check_at = t + devtools.INTERVAL
  local files = devtools.scan(dir)
  local changed = devtools.changes(self.files, files)
  self.files = files
  if #changed == 0 and not (now and self.owed) then return false end
  self:reload(changed, files)
  return true
end

function D:reload(changed, files)
  local dir = session_dir(self)
  -- A script that does not compile is shown without touching the game.
  for _, name in ipairs(changed) do
    if files[name] then
      local chunk, err = loadstring(files[name], "@" .. name)
      if not chunk then
        self.owed = true
        self:show(devtools.describe(err, dir, "A changed script does not compile"))
        self.report.status = "The game goes on as it was. Save the script again to reload it."
        return
      end
    end
  end
  local tl = self.view.tool("timeline")
  if not tl then return end
  self.reloading = true
  local ok, err = tl:rebuild(tl.pos, "reload")
  self.reloading = false
  if ok then
    self.owed = false
    local what = #changed > 0 and table.concat(changed, ", ") or "the scripts"
    self:say(string.format("Reloaded %s: %d command%s replayed.", what, tl.pos, tl.pos == 1 and "" or "s"))
    self.view.update_status()
  else
    self.owed = true
    if not tl.base then self:say("The game can not be reloaded: " .. tostring(err)) end
  end
end

-- The engine was built again (reload or timeline).
function D:rebuilt(ok, err, replay_error, why)
  local dir = session_dir(self)
  if not ok then
    self.down = err
    if self.on then
      self:show(devtools.describe(err, dir, "The game could not be started again"))
      self.report.status = "The transcript and the commands are kept. Fix the script and save it."
    end
    return
  end
  self.down = nil
  if replay_error and self.on then
    local r = devtools.describe(replay_error.err, dir, "Replaying a command raised an error")
    r.command = replay_error.command
    r.status = string.format("Turn %d, \"%s\", was taken back; the turns after it were played.",
      replay_error.index, replay_error.command)
    self:show(r)
  elseif self.report and self.report.command then
    self.report.status = "Scripts reloaded. Enter: retry \"" .. self.report.command .. "\"."
  elseif why == "reload" then
    self.report = nil
  end
end

function D:tick()
  if self.toast and system.time() >= self.toast.till then
    self.toast = nil
    self.view.dirty()
  end
  if self.on and not self.console then self:check(false) end
end

------------------------------------------------------------------------
-- Commands
------------------------------------------------------------------------

function D:sending()
  if self.down then
    self.view.add_text(markup.esc(self.on and
      "The game is stopped by an error in its scripts: fix it and save the script to reload it." or
      "The game stopped with an error: go back to the library and open it again."), "error")
    self.view.dirty()
    return true
  end
end

function D:sent(command, ok, answer, err)
  if not self.on then return end
  if err then
    local r = devtools.describe(err, session_dir(self), "The game raised an error")
    r.command = command
    r.status = "Enter: retry \"" .. command .. "\" (changed scripts are reloaded first) · Esc: close"
    self:show(r)
  elseif self.report and self.report.command == command then
    self.report = nil
  end
end

function D:retry()
  local command = self.report and self.report.command
  self:check(true)
  if self.down or not command then return end
  self.report = nil
  self.view.send(command)
end

------------------------------------------------------------------------
-- Console
------------------------------------------------------------------------

function D:console_print(text, role)
  local lines = self.console.lines
  for line in (tostring(text) .. "\n"):gmatch("([^\n]*)\n") do
    lines[#lines + 1] = { text = line:gsub("\t", "  "), role = role }
  end
  while #lines > CONSOLE_KEEP do table.remove(lines, 1) end
  self.console.scroll = 0
end

-- Runs a line of Lua in the game's engine state. Returns the text and
-- whether it ran.
function D:evaluate(code)
  if self.down then return "The game is stopped: " .. tostring(self.down), false end
  local sess = self.view.session()
  if not sess then return "No game is running.", false end
  return sess:console(code)
end

function D:console_key(name, mods)
  local c = self.console
  if name == "escape" or name == "f12" then
    self.console = nil
  elseif name == "return" or name == "keypad enter" then
    local code = c.edit.text
    if code:find("%S") then
      c.edit:remember(code)
      c.edit:set("")
      self:console_print("> " .. code, "input")
      local text, ok = self:evaluate(code)
      self:console_print(text, ok and "output" or "error")
    end
  elseif name == "pageup" then
    c.scroll = c.scroll + 5
  elseif name == "pagedown" then
    c.scroll = math.max(0, c.scroll - 5)
  else
    c.edit:key(name, mods)
  end
  self.view.dirty()
  return true
end

------------------------------------------------------------------------
-- Input
------------------------------------------------------------------------

function D:key(name, mods)
  if not self.on then return nil end
  local v = self.view
  if self.console then return self:console_key(name, mods) end
  if v.screen() ~= "game" or not v.session() then return nil end
  if name == "f12" and not v.menu_open() then
    self.console = self.console or { edit = editline.new({}), lines = {}, scroll = 0 }
    v.dirty()
    return true
  end
  if name == "f5" then
    if not self:check(true) then self:say("No script changed.") end
    return true
  end
  if self.report and not v.menu_open() then
    if name == "escape" then
      self.report = nil
    elseif (name == "return" or name == "keypad enter") and self.report.command then
      self:retry()
    end
    self.view.dirty()
    return true
  end
end

function D:text(t)
  if self.console then
    self.console.edit:insert(t)
    self.view.dirty()
    return true
  end
  if self.report and self.on then return true end
end

------------------------------------------------------------------------
-- Drawing
------------------------------------------------------------------------

function D:overlay()
  if self.console or self.toast then return true end
  if self.report and self.view.screen() == "game" then return true end
end

-- The monospaced face for code, at the size of the interface face.
local function mono(ui)
  local size = ui.size or 14
  if not (devtools.mono_set and devtools.mono_set.size == size) then
    devtools.mono_set = typeface.set("mono", size) or ui
  end
  return devtools.mono_set:get(0)
end

-- The longest start of word (whole characters, at least one) that fits
-- width with face, and the rest.
local function cut_word(face, word, width)
  local stop = 0
  for start, ch in utf.chars(word) do
    local e = start + #ch - 1
    if stop > 0 and face:width(word:sub(1, e)) > width then break end
    stop = e
  end
  return word:sub(1, stop), word:sub(stop + 1)
end

-- Text wrapped to width with face, keeping the indentation a line starts
-- with; a word wider than the width (a long path) is cut by characters.
-- Returns the lines.
function devtools.wrap(face, text, width)
  local lines = {}
  for para in (text .. "\n"):gmatch("([^\n]*)\n") do
    local indent = para:match("^ *")
    local line = indent
    local function flush() lines[#lines + 1] = line line = indent end
    for word in para:gmatch("%S+") do
      local try = line:match("^ *$") and (line .. word) or (line .. " " .. word)
      if face:width(try) <= width then
        line = try
      else
        if not line:match("^ *$") then flush() end
        while face:width(line .. word) > width and #word > 0 do
          local head, rest = cut_word(face, word, math.max(1, width - face:width(line)))
          line = line .. head
          flush()
          word = rest
        end
        if word ~= "" then line = line .. word end
      end
    end
    lines[#lines + 1] = line
  end
  return lines
end
local wrap = devtools.wrap

-- The lines of the error overlay for a text width tw: { face, text,
-- colour } each, false for a gap; every line fits tw (long ones wrap).
function D:report_lines(tw)
  local r = self.report
  local _, ui_set = self.view.faces()
  local c = self.view.colours()
  local ui, code = ui_set:get(0), mono(ui_set)
  local out = {}
  local function add(face, text, col)
    for _, l in ipairs(wrap(face, text, tw)) do out[#out + 1] = { face, l, col } end
  end
  add(ui_set:get(2), r.title or "Error", c.error)
  out[#out + 1] = false
  add(ui, r.message, c.fg)
  if #r.source > 0 then
    out[#out + 1] = false
    add(ui, r.file .. ", line " .. r.line .. ":", c.dim)
    for _, s in ipairs(r.source) do
      local mark = s[1] == r.line and "> " or "  "
      add(code, string.format("%s%4d  %s", mark, s[1], s[2]), s[1] == r.line and c.error or c.fg)
    end
  end
  if #r.trace > 0 then
    out[#out + 1] = false
    add(ui, "Traceback:", c.dim)
    for _, t in ipairs(r.trace) do add(code, t, c.dim) end
  end
  return out
end

-- Where the notice of a reload shows: { x, y, w, h }, or nil.
function D:toast_rect()
  if not self.toast then return nil end
  local v = self.view
  local _, ui_set = v.faces()
  local face = ui_set:get(0)
  local rects = v.rects()
  local pad = math.floor(8 * v.scale())
  local tw = math.min(face:width(self.toast.text), rects.window[3] - 4 * pad)
  return { rects.window[3] - tw - 3 * pad, rects.text[2] + pad, tw + 2 * pad, face.height + 2 * pad }
end

function D:draw_report(win)
  local v, r = self.view, self.report
  local c, sc = v.colours(), v.scale()
  local _, ui_set = v.faces()
  local ui = ui_set:get(0)
  local rects = v.rects()
  local m = math.floor(16 * sc)
  local x, y, w = m, rects.text[2] + m, rects.window[3] - 2 * m
  -- Below the notice of a reload, which would hide the title.
  local toast = self:toast_rect()
  if toast then y = math.max(y, toast[2] + toast[4] + math.floor(m / 2)) end
  local bottom = rects.input[2] - m
  local h = bottom - y
  if w < 40 or h < 40 then return end
  win:clear(x - 1, y - 1, w + 2, h + 2, c.panel_border)
  win:clear(x, y, w, h, c.panel_bg)
  local pad = math.floor(12 * sc)
  local tx, tw = x + pad, w - 2 * pad
  local status = r.status and wrap(ui, r.status, tw) or {}
  local last = bottom - pad - #status * ui.height
  local ty = y + pad
  for _, l in ipairs(self:report_lines(tw)) do
    if not l then
      ty = ty + math.floor(8 * sc)
    else
      if ty + l[1].height > last then break end
      v.draw_text(win, l[1], l[2], l[3], tx, ty, c.panel_bg)
      ty = ty + l[1].height + math.floor(2 * sc)
    end
  end
  for i, l in ipairs(status) do
    v.draw_text(win, ui, l, c.input, tx, last + (i - 1) * ui.height, c.panel_bg)
  end
end

function D:draw_console(win)
  local v, con = self.view, self.console
  local c, sc = v.colours(), v.scale()
  local _, ui_set = v.faces()
  local face = mono(ui_set)
  local window = v.rects().window
  local W, H = window[3], window[4]
  local lh = face.height + math.floor(2 * sc)
  local h = math.max(lh * 4, math.floor(H * 0.45))
  local y0 = H - h
  win:clear(0, y0 - 1, W, 1, c.panel_border)
  win:clear(0, y0, W, h, c.panel_bg)
  local pad = math.floor(10 * sc)
  local x, w = pad, W - 2 * pad
  local input_y = H - pad - face.height
  local prompt = "lua> "
  local pw = v.draw_text(win, face, prompt, c.input, x, input_y, c.panel_bg)
  v.draw_text_fit(win, face, con.edit.text, c.input, x + pw, input_y, w - pw, c.panel_bg)
  local caret_x = x + pw + face:width(con.edit.text:sub(1, con.edit.caret))
  win:clear(caret_x, input_y, math.max(2, math.floor(2 * sc)), face.height, c.caret)
  local colours = { input = c.input, error = c.error, output = c.fg }
  local ty = input_y - lh
  local i = #con.lines - con.scroll
  while i >= 1 and ty >= y0 + pad do
    local l = con.lines[i]
    v.draw_text_fit(win, face, l.text, colours[l.role] or c.fg, x, ty, w, c.panel_bg)
    ty = ty - lh
    i = i - 1
  end
  v.draw_text_fit(win, ui_set:get(0), "Console: Lua in the game's state · Esc or F12 closes", c.dim,
    x, y0 + math.floor(2 * sc), w, c.panel_bg)
end

function D:draw_toast(win)
  local v = self.view
  local c = v.colours()
  local _, ui_set = v.faces()
  local face = ui_set:get(0)
  local pad = math.floor(8 * v.scale())
  local x, y, w, h = unpack(self:toast_rect())
  win:clear(x - 1, y - 1, w + 2, h + 2, c.panel_border)
  win:clear(x, y, w, h, c.panel_bg)
  v.draw_text_fit(win, face, self.toast.text, c.fg, x + pad, y + pad, w - 2 * pad, c.panel_bg)
end

function D:draw(win)
  local v = self.view
  if not (v.colours() and select(2, v.faces())) then return end
  if self.report and v.screen() == "game" and not v.menu_open() then self:draw_report(win) end
  if self.console then self:draw_console(win) end
  if self.toast then self:draw_toast(win) end
end

return devtools
