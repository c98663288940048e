-- Menus and panels drawn over the current screen: a title, a list of items
-- (actions, settings with a value to change, or plain lines of text) and
-- optionally a text field. Keyboard (arrows, Enter, Escape, Left/Right on
-- settings) and mouse. The focused item is read aloud when speech is on.
local editline = require("editline")

local menu = {}
local M = {}
M.__index = M

-- spec: { title, items = { { label, action, value, change, text, fill } ... },
--         field = "initial text" (optional), on_field = fn(text) }
-- An item with text = true is a plain line (not focusable). In a menu with
-- a text field, Enter always submits the field; moving to an item with a
-- fill text puts that text into the field (choosing an existing name).
function menu.new(spec)
  local m = setmetatable(spec, M)
  m.index = 0
  if m.field then
    -- The field has the focus first; the items below it are offers.
    m.entry = editline.new()
    m.entry:set(m.field)
  else
    m:move(1)
  end
  return m
end

function M:focusable(i)
  local it = self.items[i]
  return it and not it.text
end

function M:move(dir)
  local n = #self.items
  if n == 0 then return end
  local i = self.index
  for _ = 1, n do
    i = (i - 1 + dir) % n + 1
    if self:focusable(i) then self.index = i return end
  end
end

function M:label(it)
  if it.value then return it.label .. ":  " .. it.value() end
  return it.label
end

-- The text to speak for the focused item.
function M:spoken()
  local it = self.items[self.index]
  if not it then return self.title end
  return self:label(it)
end

-- Returns "close" when the menu should close, true when handled.
function M:key(name, mods)
  local it = self.items[self.index]
  if name == "escape" then return "close"
  elseif name == "up" or name == "down" or name == "tab" then
    local back = name == "up" or (name == "tab" and mods and mods.shift)
    self:move(back and -1 or 1)
    local focused = self.items[self.index]
    if self.entry and focused and focused.fill then self.entry:set(focused.fill) end
  elseif name == "home" and not self.entry then self.index = 0 self:move(1)
  elseif (name == "left" or name == "right") and it and it.change then
    it.change(name == "left" and -1 or 1)
  elseif name == "return" or name == "keypad enter" or (name == "space" and not self.entry) then
    if self.entry and self.on_field then return self.on_field(self.entry.text) end
    return self:activate(self.index)
  elseif self.entry then
    return self.entry:key(name, mods) and true or false
  else
    return false
  end
  return true
end

-- Runs item i (Enter on it, or a click).
function M:activate(i)
  local it = self.items[i]
  if not it or it.text then return true end
  self.index = i
  if it.action then return it.action() end
  if it.change then it.change(1) end
  if it.fill and self.entry then self.entry:set(it.fill) end
  return true
end

function M:text(s)
  if self.entry then self.entry:insert(s) return true end
  return false
end

-- Layout of the panel for the given window size and face.
function M:geometry(W, H, face, scale)
  local pad = math.floor(14 * scale)
  local lh = face.height + math.floor(6 * scale)
  local w = face:width(self.title) + 2 * pad
  for _, it in ipairs(self.items) do
    w = math.max(w, face:width(self:label(it)) + 2 * pad + math.floor(20 * scale))
  end
  if self.entry then w = math.max(w, math.floor(360 * scale)) end
  w = math.min(W - 20, w)
  local rows = #self.items + (self.entry and 1 or 0)
  local max_rows = math.max(1, math.floor((H - 4 * pad - lh) / lh))
  local shown = math.min(rows, max_rows)
  local h = (shown + 1) * lh + 2 * pad + math.floor(6 * scale)
  local x, y = math.floor((W - w) / 2), math.floor((H - h) / 2)
  return { x = x, y = y, w = w, h = h, pad = pad, lh = lh, shown = shown }
end

-- First item row shown (the list scrolls to keep the focus visible).
function M:first_row(g)
  local rows_for_items = g.shown - (self.entry and 1 or 0)
  local first = self.scroll or 1
  if self.index < first then first = self.index end
  if self.index >= first + rows_for_items then first = self.index - rows_for_items + 1 end
  self.scroll = math.max(1, first)
  return self.scroll, rows_for_items
end

function M:draw(win, W, H, face, colours, scale, draw_text)
  local g = self:geometry(W, H, face, scale)
  self.geo = g
  win:clear(g.x - 1, g.y - 1, g.w + 2, g.h + 2, colours.panel_border)
  win:clear(g.x, g.y, g.w, g.h, colours.panel_bg)
  local y = g.y + g.pad
  draw_text(win, face, self.title, colours.fg, g.x + g.pad, y, colours.panel_bg, true)
  y = y + g.lh + math.floor(6 * scale)
  if self.entry then
    local fx, fw = g.x + g.pad, g.w - 2 * g.pad
    win:clear(fx, y, fw, g.lh, colours.bg)
    local before = face:width(self.entry.text:sub(1, self.entry.caret))
    draw_text(win, face, self.entry.text, colours.input, fx + 4, y + 3, colours.bg)
    win:clear(fx + 4 + before, y + 2, math.max(1, math.floor(2 * scale)), g.lh - 4, colours.caret)
    y = y + g.lh
  end
  local first, count = self:first_row(g)
  self.rows = {}
  for i = first, math.min(#self.items, first + count - 1) do
    local it = self.items[i]
    if i == self.index then
      win:clear(g.x + 4, y, g.w - 8, g.lh, colours.select_bg)
    end
    local col = i == self.index and colours.select_fg or (it.text and colours.dim or colours.fg)
    draw_text(win, face, self:label(it), col, g.x + g.pad, y + math.floor((g.lh - face.height) / 2),
      i == self.index and colours.select_bg or colours.panel_bg)
    self.rows[#self.rows + 1] = { i = i, y = y, h = g.lh }
    y = y + g.lh
  end
end

-- Mouse: the item under the point, if focusable.
function M:item_at(x, y)
  local g = self.geo
  if not g or x < g.x or x >= g.x + g.w then return nil end
  for _, r in ipairs(self.rows or {}) do
    if y >= r.y and y < r.y + r.h and self:focusable(r.i) then return r.i end
  end
end

function M:inside(x, y)
  local g = self.geo
  return g and x >= g.x and x < g.x + g.w and y >= g.y and y < g.y + g.h
end

return menu
