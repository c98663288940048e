-- The library screen: the games found and played, a filter typed by the
-- player, the selection, and the index of played games kept on disk.
local storage = require("storage")
local library = require("library")
local utf = require("utf")
local view = require("view")
local speech = require("speech")

local library_view = {
  filter = "",     -- the typed filter
  entries = {},    -- every game (library.entries)
  shown = {},      -- the entries the filter lets through
  sel = 1,         -- index of the selected entry in shown
  top = 1,         -- first entry drawn
  rows = {},       -- drawn rows, for clicks: { i, x, y, w, h }
  sort = "played", -- "played" or "title" (Tab switches; kept in the index)
}

local index = { games = {} }   -- the library index (library.load_index)

local function folders()
  return { storage.join(DATADIR, "games"), library.user_games_dir() }
end

-- Reads the folders and the index again, keeping the filter.
function library_view.refresh()
  index = library.load_index()
  library_view.sort = index.sort == "title" and "title" or "played"
  local found = library.scan(folders())
  -- What each game tells of itself, read again only when it changed.
  local changed = false
  for _, f in ipairs(found) do
    if library.update_info(index, f.path) then changed = true end
  end
  if changed then library.save_index(index) end
  library_view.entries = library.entries(found, index, library_view.sort)
  library_view.shown = library.filter(library_view.entries, library_view.filter)
  library_view.sel = math.max(1, math.min(library_view.sel, #library_view.shown))
end

-- Back to the whole list, the first game selected.
function library_view.reset()
  library_view.filter, library_view.sel, library_view.top = "", 1, 1
  library_view.refresh()
end

-- Records a game as played now, with what it told about itself.
function library_view.played(path, info)
  library.played(index, path, info)
  library.save_index(index)
end

local function speak_selection()
  local e = library_view.shown[library_view.sel]
  if e then speech.say(e.title, false) end
end

-- What the list shows, for the line above it: "3 of 12 games · by title".
function library_view.summary()
  local lv = library_view
  local n, all = #lv.shown, #lv.entries
  local count = (n == all and "" or (n .. " of ")) .. all .. (all == 1 and " game" or " games")
  return count .. " · " .. (lv.sort == "title" and "by title" or "by last played")
end

-- Tab: by title, or by the time last played; the selected game stays so.
local function switch_sort()
  local lv = library_view
  local selected = lv.shown[lv.sel]
  index.sort = lv.sort == "title" and "played" or "title"
  library.save_index(index)
  lv.refresh()
  for i, e in ipairs(lv.shown) do
    if selected and e.path == selected.path then lv.sel = i end
  end
  speech.say("Sorted " .. (lv.sort == "title" and "by title" or "by last played"), false)
  view.dirty()
end

local function refilter()
  library_view.shown = library.filter(library_view.entries, library_view.filter)
  library_view.sel, library_view.top = 1, 1
  view.dirty()
  speak_selection()
end

------------------------------------------------------------------------
-- Drawing
------------------------------------------------------------------------

local function draw_filter(win, x, y, col, face)
  local c, filter = view.colours, library_view.filter
  win:clear(x, y, col, face.height + 8, c.status_bg)
  local shown = filter == "" and "Search…" or filter
  local fw = view.draw_text(win, face, shown, filter == "" and c.dim or c.input, x + 6, y + 4, c.status_bg)
  if filter ~= "" then win:clear(x + 6 + fw + 1, y + 3, 2, face.height + 2, c.caret) end
end

local function draw_empty(win, x, y, face)
  local c = view.colours
  local none = #library_view.entries == 0
  view.draw_text(win, face, none and "No games yet. Put game folders or .gpk files in:" or "No game matches.",
    c.dim, x, y, c.bg)
  if none then view.draw_text(win, face, library.user_games_dir(), c.fg, x, y + face.height + 4, c.bg) end
end

-- Keeps the selection in the rows that fit.
local function scroll_to_selection(fits)
  local lv = library_view
  if lv.sel < lv.top then lv.top = lv.sel end
  if lv.sel >= lv.top + fits then lv.top = lv.sel - fits + 1 end
  lv.top = math.max(1, math.min(lv.top, math.max(1, #lv.shown - fits + 1)))
end

-- A thin bar beside the list when it does not fit: where the rows shown
-- are in the whole list. lv.bar keeps its rectangle.
local function draw_scrollbar(win, bx, y, h, fits)
  local lv, sc = library_view, view.scale()
  lv.bar = nil
  local n = #lv.shown
  if n <= fits then return end
  local bw = math.max(3, math.floor(4 * sc))
  if bx + bw > view.W then bx = view.W - bw end
  local size = math.max(math.floor(20 * sc), math.floor(h * fits / n))
  local top = y + math.floor((h - size) * (lv.top - 1) / (n - fits))
  win:clear(bx, y, bw, h, view.colours.rule)
  win:clear(bx, top, bw, size, view.colours.dim)
  lv.bar = { bx, top, bw, size }
end

-- Cover pictures, made to fit a box of the row's height, by game path:
-- { time, size, pic } (pic false when the game has none that shows).
local covers = {}

local function cover_of(e, size)
  if not e.cover and not e.cover_file then return nil end
  local kept = covers[e.path]
  if kept and kept.time == e.info_time and kept.size == size then return kept.pic or nil end
  local full
  if e.cover_file then
    -- A story file's Blorb cover, kept by the player in its data folder.
    full = gfx.new(e.cover_file)
  else
    full = library.cover_picture(e.path, e.cover)
  end
  local pic = false
  if full then
    local w, h = full:size()
    local f = math.min(size / w, size / h)
    pic = (f < 1 and full:scale(f)) or full
  end
  covers[e.path] = { time = e.info_time, size = size, pic = pic }
  return pic or nil
end

-- A row: the cover (when a game of the list has one, every row keeps its
-- place), the title, the blurb, and the author, file and date played.
local function draw_row(win, e, selected, x, y, col, face, bold, cover_box)
  local c = view.colours
  local fg = selected and c.select_fg or c.fg
  local sub = selected and c.select_fg or c.dim
  local bg = selected and c.select_bg or c.bg
  if cover_box > 0 then
    local pic = cover_of(e, cover_box)
    if pic then
      local w, h = pic:size()
      pic:blend(win, x + math.floor((cover_box - w) / 2), y + 3 + math.floor((cover_box - h) / 2))
    end
    local gap = cover_box + math.floor(12 * view.scale())
    x, col = x + gap, col - gap
  end
  view.draw_text_fit(win, bold, e.title, fg, x, y + 3, col, bg)
  local line = y + 3 + bold.height
  if e.blurb then
    view.draw_text_fit(win, face, e.blurb, fg, x, line, col, bg)
    line = line + face.height
  end
  local last = e.author and (e.author .. " · " .. e.file) or e.file
  if e.played then last = last .. " · played " .. os.date("%d %b %Y", e.played) end
  view.draw_text_fit(win, face, last, sub, x, line, col, bg)
end

function library_view.draw(win)
  local c, sc = view.colours, view.scale()
  win:clear(c.bg)
  local face, bold = view.ui:get(0), view.ui:get(2)
  local col = math.min(view.W - 2 * view.margin, math.floor(view.column * 1.1))
  local x = math.floor((view.W - col) / 2)
  local y = math.floor(24 * sc)
  view.draw_text(win, view.faces.heading_face, "Lanternix", c.fg, x, y, c.bg)
  y = y + view.faces.heading_face.height + math.floor(4 * sc)
  view.draw_text(win, face, "Type to filter · Enter to play · Tab to sort · Esc for the menu", c.dim, x, y, c.bg)
  y = y + face.height + math.floor(12 * sc)
  draw_filter(win, x, y, col, face)
  y = y + face.height + 8 + math.floor(8 * sc)
  local lv = library_view
  local summary = library_view.summary()
  view.draw_text(win, face, summary, c.dim, x + col - face:width(summary), y, c.bg)
  y = y + face.height + math.floor(6 * sc)
  -- Rows of three lines when a game tells a blurb, with room for covers
  -- when one has a cover.
  local blurbs, cover_box = false, 0
  for _, e in ipairs(lv.shown) do
    blurbs = blurbs or e.blurb ~= nil
    if e.cover or e.cover_file then cover_box = face.height * 3 end
  end
  local row_h = math.max(bold.height + face.height * (blurbs and 2 or 1), cover_box) + math.floor(10 * sc)
  lv.rows = {}
  if #lv.shown == 0 then draw_empty(win, x, y, face) return end
  local fits = math.max(1, math.floor((view.H - y - 10) / row_h))
  scroll_to_selection(fits)
  local list_y = y
  for i = lv.top, math.min(#lv.shown, lv.top + fits - 1) do
    local selected = i == lv.sel
    if selected then win:clear(x - 6, y, col + 12, row_h - 4, c.select_bg) end
    draw_row(win, lv.shown[i], selected, x, y, col, face, bold, cover_box)
    lv.rows[#lv.rows + 1] = { i = i, y = y, h = row_h - 4, x = x - 6, w = col + 12 }
    y = y + row_h
  end
  draw_scrollbar(win, x + col + math.floor(12 * sc), list_y, fits * row_h - 4, fits)
end

------------------------------------------------------------------------
-- Input
------------------------------------------------------------------------

local MOVES = {
  up = function(lv) return lv.sel - 1 end, down = function(lv) return lv.sel + 1 end,
  pageup = function(lv) return lv.sel - 5 end, pagedown = function(lv) return lv.sel + 5 end,
  home = function() return 1 end, ["end"] = function(lv) return #lv.shown end,
}

-- Returns "open" and a game's path when the player chose one.
function library_view.key(name)
  local lv = library_view
  if name == "return" or name == "keypad enter" then
    local e = lv.shown[lv.sel]
    if e then return "open", e.path end
  elseif name == "tab" then
    switch_sort()
  elseif name == "backspace" then
    lv.filter = lv.filter:sub(1, #lv.filter - utf.prev_len(lv.filter, #lv.filter))
    refilter()
  elseif MOVES[name] then
    lv.sel = math.max(1, math.min(#lv.shown, MOVES[name](lv)))
    speak_selection()
    view.dirty()
  end
end

function library_view.text(text)
  library_view.filter = library_view.filter .. text
  refilter()
end

-- Returns "open" and a game's path when a row was clicked.
function library_view.mouse_down(x, y)
  for _, r in ipairs(library_view.rows) do
    if y >= r.y and y < r.y + r.h and x >= r.x and x < r.x + r.w then
      library_view.sel = r.i
      local e = library_view.shown[r.i]
      if e then return "open", e.path end
      return
    end
  end
end

function library_view.wheel(dy)
  library_view.sel = math.max(1, math.min(#library_view.shown, library_view.sel - dy))
  view.dirty()
end

return library_view
