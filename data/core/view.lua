-- The window and what every screen draws with: the window canvas and its
-- size, the fonts and sizes made from the settings, the theme's colours,
-- the parts waiting to be redrawn, presenting them, and the text drawing
-- helpers. Screens read the fields below; only this module sets them.
local settings_mod = require("settings")
local themes = require("themes")
local typeface = require("typeface")
local utf = require("utf")

local view = {
  win = nil, W = 0, H = 0,            -- the window canvas and its size
  faces = nil, ui = nil,              -- story text and interface font sets
  mono = nil,                         -- fixed pitch, for a story's upper window
  block_rows = 0,                     -- rows of that window shown under the status bar
  block_chars = 0,                    -- characters in its widest row
  colours = nil, theme_name = nil,
  margin = 0, column = 0,             -- page margin, width of the text column
  status_h = 0, input_h = 0, gap = 0, -- status bar, input line, paragraph gap
  fullscreen = false,
  typeset = true,                     -- story text set with typographic quotes
  frames = 0,                         -- frames presented (tests wait on it)
}

local settings          -- the player's settings table (view.init)
local parts = { all = true }
local restyled = {}     -- called after fonts or colours change

function view.init(player_settings)
  settings = player_settings
  view.win = gfx.win()
  if view.win then view.W, view.H = view.win:size() end
  view.refresh()
  return view.faces ~= nil
end

-- The display scale: the one the settings choose, or else the display's
-- (SCALE, from its DPI).
function view.scale()
  local chosen = settings and settings.scale
  if type(chosen) == "number" then return chosen end
  return (SCALE and SCALE > 0) and SCALE or 1
end

-- fn() runs whenever fonts, sizes or colours were made again.
function view.on_restyle(fn) restyled[#restyled + 1] = fn end

-- The fixed-pitch face sets of a story's upper window, by pixel size
-- (view.block_face), made again with the other fonts.
local block_sets = {}

-- Re-opens fonts and recomputes sizes after a change of settings or of
-- the window size.
function view.refresh()
  local px = settings.font_size * view.scale()
  view.faces = typeface.set(settings.font, px, settings.line_spacing) or view.faces
  view.ui = typeface.set("sans", px * 0.85) or view.ui
  view.mono = typeface.set("mono", px * 0.85) or view.mono
  if not view.faces then return end
  block_sets = {}
  typeface.forget({ view.faces, view.ui, view.mono or view.ui })
  view.colours, view.theme_name = themes.get(settings.theme)
  -- Fixed-pitch text keeps its straight quotes (columns, drawings).
  view.typeset = settings.typography and settings.font ~= "mono"
  local f = view.faces:get(0)
  local sc = view.scale()
  view.margin = math.floor(24 * sc)
  local avg = f:width("abcdefghijklmnopqrstuvwxyz") / 26
  view.column = math.max(100, math.min(math.floor(avg * settings.column), view.W - 2 * view.margin))
  view.status_h = view.ui:get(0).height + math.floor(10 * sc)
  view.input_h = f.height + math.floor(18 * sc)
  view.gap = math.floor(f.height * 0.6)
  for _, fn in ipairs(restyled) do fn() end
end

-- Fonts, sizes and colours follow the settings after a change; save
-- writes the settings file too.
function view.apply_settings(save)
  view.refresh()
  if save then settings_mod.save(settings) end
  view.dirty()
end

-- The automatic theme follows the clock: true when it changed.
function view.theme_due()
  if settings.theme ~= "auto" then return false end
  local _, name = themes.get("auto")
  return name ~= view.theme_name
end

-- A story's upper window, shown as a block under the status bar: takes
-- its rows; true when the block's size changed.
function view.set_block(rows)
  local chars = 0
  for _, row in ipairs(rows) do chars = math.max(chars, utf.len(row)) end
  if view.block_rows == #rows and view.block_chars == chars then return false end
  view.block_rows, view.block_chars = #rows, chars
  return true
end

-- The fixed-pitch face of that block. The story lays it out on a grid of
-- 80 columns however narrow the window (a menu's keys at its right edge),
-- so when the widest row does not fit the column the face is made
-- smaller until it does, down to 60 % of the usual size (past that the
-- row is cut).
function view.block_face()
  local mono = view.mono:get(0)
  local chars = view.block_chars
  if chars == 0 or mono:width("0") * chars <= view.column then return mono end
  local least = math.max(6, math.floor(view.mono.size * 0.6))
  local size = math.max(least, math.floor(view.mono.size * view.column / (mono:width("0") * chars)))
  while true do
    block_sets[size] = block_sets[size] or typeface.set("mono", size) or view.mono
    local face = block_sets[size]:get(0)
    if size <= least or face:width("0") * chars <= view.column then return face end
    size = size - 1
  end
end

-- Geometry of the game screen: { x, y, w, h } of each part.
-- Height of the block of a story's upper window (0 when it has none).
function view.block_h()
  if view.block_rows == 0 or not view.mono then return 0 end
  return view.block_rows * view.block_face().height + math.floor(12 * view.scale())
end

function view.game_rects()
  local W, H = view.W, view.H
  local top, input_y = view.status_h + view.block_h(), H - view.input_h
  return {
    status = { 0, 0, W, top },
    text = { 0, top, W, math.max(10, input_y - top) },
    input = { 0, input_y, W, view.input_h },
  }
end

------------------------------------------------------------------------
-- Redrawing
------------------------------------------------------------------------

-- Marks a part of the game screen ("status", "text", "input") or, with
-- no argument, everything as needing a redraw.
function view.dirty(what) parts[what or "all"] = true end

function view.is_dirty() return next(parts) ~= nil end

-- Forgets what was marked (after a draw that failed).
function view.clean() parts = {} end

function view.toggle_fullscreen()
  view.fullscreen = not view.fullscreen
  system.window_mode(view.fullscreen and "fullscreen" or "normal")
  view.lost()
end

-- The window canvas is stale (resized, mode changed): fetched again on
-- the next draw.
function view.lost()
  view.win = nil
  view.dirty()
end

-- Takes the parts to redraw and the window to draw them on, fetching the
-- window again (and refreshing sizes) when needed. Returns nil when
-- nothing waits or there is no window.
function view.begin()
  local now = parts
  if not next(now) then return nil end
  parts = {}
  local win = view.win
  if not win then
    win = gfx.win()
    view.win = win
    if not win then return nil end
    now = { all = true }
  end
  local W, H = win:size()
  if W ~= view.W or H ~= view.H then
    view.W, view.H = W, H
    view.refresh()
    now = { all = true }
  end
  return win, now
end

-- Shows what was drawn: the whole window, or the band of the game screen
-- parts that changed.
function view.present(drawn)
  if drawn.all then
    gfx.flip()
  else
    local rects = view.game_rects()
    local y0, y1 = view.H, 0
    for k in pairs(drawn) do
      local r = rects[k]
      if r then y0 = math.min(y0, r[2]) y1 = math.max(y1, r[2] + r[4]) end
    end
    if y1 > y0 then gfx.flip(0, y0, view.W, y1 - y0) end
  end
  view.frames = view.frames + 1
end

------------------------------------------------------------------------
-- Text
------------------------------------------------------------------------

function view.text_canvas(face, s, col)
  if s == "" then return nil end
  return face.font:text(s, col)
end

-- Draws one line of text onto a background of colour bg; returns its
-- width. bold uses the bold face of the interface set.
function view.draw_text(win, face, s, col, x, y, bg, bold)
  if bold and view.ui and face == view.ui:get(0) then face = view.ui:get(2) end
  local cv = view.text_canvas(face, s, col)
  if not cv then return 0 end
  local w, h = cv:size()
  win:clear(x, y, w, h, themes.under(bg))
  cv:blend(win, x, y)
  return w
end

-- Draws text cut to a width (with "…" when cut).
function view.draw_text_fit(win, face, s, col, x, y, w, bg)
  if face:width(s) > w then
    while #s > 0 and face:width(s .. "…") > w do s = s:sub(1, #s - utf.prev_len(s, #s)) end
    s = s .. "…"
  end
  return view.draw_text(win, face, s, col, x, y, bg)
end

return view
