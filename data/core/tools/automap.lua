-- The automap: a map of the rooms the player has been in and the ways
-- taken between them, drawn as the game is played (mapmodel.lua keeps
-- it). The story library tells the room after each turn (@room: its id
-- and name); for a game whose library does not, the place named on the
-- status line stands for the room. F6 (or Map in the menu) shows it over
-- the story: the current room is marked, a click on a room shows its whole
-- name. The map is kept in the game's state file, so it is there the next
-- time the game is opened.
local mapmodel = require("mapmodel")

local automap = {}
local A = {}
A.__index = A
A.name = "automap"

-- v: the player as tools see it (app.lua).
function automap.new(v)
  return setmetatable({ view = v, map = mapmodel.new(), shown = false }, A)
end

-- The room the player is in: what the library tells, or the place on the
-- status line ("Shore Path | Turns: 3" gives "Shore Path").
function A:where()
  local sess = self.view.session()
  if not sess then return nil end
  local id, name = sess:room()
  if id then return id, name end
  local place = (self.view.status() or ""):match("^%s*([^|]-)%s*|") or (self.view.status() or ""):match("^%s*(.-)%s*$")
  if place and place ~= "" then return place, place end
end

-- Notes where the player is now, having gone dir (or not by a direction).
function A:update(dir)
  local sess = self.view.session()
  local id, name = self:where()
  if not (sess and id) then return end
  if self.map:arrive(id, name, dir) then
    sess.state.map = self.map:data()
    if self.shown then self.view.dirty() end
  end
end

function A:opening()
  self.map, self.shown, self.picked = mapmodel.new(), false, nil
end

function A:opened(sess)
  self.map = mapmodel.from_data(sess.state.map)
  self:update(nil)
end

function A:sent(command, ok, answer, err, opts)
  if err then return end
  -- A command from the menu (restore, undo, restart) moves no way on the map.
  self:update(not opts and mapmodel.direction(command) or nil)
end

-- The timeline or a reload built the game again: the player may be
-- somewhere else, not by a way taken.
function A:rebuilt(ok)
  if ok then self:update(nil) end
end

function A:menu(add)
  add("Map", function()
    self.view.close_menus()
    self.shown, self.picked = true, nil
    self.view.dirty()
    return true
  end)
end

function A:key(name)
  local v = self.view
  if v.screen() ~= "game" or not v.session() or v.menu_open() then return nil end
  if name == "f6" or (self.shown and name == "escape") then
    self.shown, self.picked = not self.shown and name == "f6", nil
    v.dirty()
    return true
  end
end

function A:overlay()
  return self.shown and self.view.screen() == "game"
end

------------------------------------------------------------------------
-- Drawing
------------------------------------------------------------------------

-- Where everything goes in the panel: { x, y, w, h } of the panel, the
-- cell size, and a function giving a room's box { x, y, w, h }.
function A:layout()
  local v, map = self.view, self.map
  local sc = v.scale()
  local r = v.rects()
  local m = math.floor(16 * sc)
  local panel = { m, r.text[2] + m, r.window[3] - 2 * m, r.text[4] - 2 * m }
  local pad = math.floor(12 * sc)
  local _, ui = v.faces()
  local face = ui:get(0)
  local top = panel[2] + pad + face.height + pad
  local bottom = panel[2] + panel[4] - pad - face.height - pad
  local x0, x1, y0, y1 = math.huge, -math.huge, math.huge, -math.huge
  for _, room in pairs(map.rooms) do
    x0, x1 = math.min(x0, room.x), math.max(x1, room.x)
    y0, y1 = math.min(y0, room.y), math.max(y1, room.y)
  end
  local cols, rows = (x1 - x0 + 1), (y1 - y0 + 1)
  local aw, ah = panel[3] - 2 * pad, bottom - top
  -- Cells as wide and as high as the panel allows, within bounds.
  local cw = math.max(math.floor(36 * sc), math.floor(math.min(aw / math.max(1, cols), 180 * sc)))
  local ch = math.max(math.floor(28 * sc), math.floor(math.min(ah / math.max(1, rows), 110 * sc)))
  -- The map centred, or, when it is larger than the panel, the current room.
  local cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
  local cur = map.rooms[map.current or ""]
  if cur and cols * cw > aw then cx = cur.x end
  if cur and rows * ch > ah then cy = cur.y end
  local ox = panel[1] + panel[3] / 2 - cx * cw
  local oy = top + ah / 2 - cy * ch
  local bw = math.floor(cw * 0.84)
  local bh = math.floor(math.min(ch * 0.7, face.height * 2 + 8 * sc))
  local function box(room)
    return { math.floor(ox + room.x * cw - bw / 2), math.floor(oy + room.y * ch - bh / 2), bw, bh }
  end
  return { panel = panel, pad = pad, face = face, top = top, bottom = bottom, box = box }
end

-- A room's name in its box: on two lines when it needs them and the box
-- has room, the rest cut with "…".
local function draw_name(v, win, face, name, b, fg, bg)
  local w = b[3] - 8
  local lines = { name }
  if face:width(name) > w and b[4] >= 2 * face.height then
    local first, rest = "", nil
    for word in name:gmatch("%S+") do
      if rest then rest = rest .. " " .. word
      elseif first == "" or face:width(first .. " " .. word) <= w then first = first == "" and word or (first .. " " .. word)
      else rest = word end
    end
    lines = { first, rest }
  end
  local y = b[2] + math.floor((b[4] - #lines * face.height) / 2)
  for i, line in ipairs(lines) do
    v.draw_text_fit(win, face, line, fg, b[1] + 4, y + (i - 1) * face.height, w, bg)
  end
end

local function inside(b, l)
  return b[1] >= l.panel[1] and b[2] >= l.top and b[1] + b[3] <= l.panel[1] + l.panel[3] and b[2] + b[4] <= l.bottom
end

function A:draw(win)
  if not self:overlay() then return end
  local v, map = self.view, self.map
  local c = v.colours()
  local l = self:layout()
  local p = l.panel
  win:clear(p[1] - 1, p[2] - 1, p[3] + 2, p[4] + 2, c.panel_border)
  win:clear(p[1], p[2], p[3], p[4], c.panel_bg)
  v.draw_text_fit(win, l.face, "Map · F6 or Esc closes · click a room for its name", c.dim,
    p[1] + l.pad, p[2] + l.pad, p[3] - 2 * l.pad, c.panel_bg)
  if map.count == 0 then return end
  -- The ways taken, centre to centre, under the rooms.
  for _, link in ipairs(map.links) do
    local a, b = map.rooms[link.from], map.rooms[link.to]
    local ba, bb = l.box(a), l.box(b)
    if inside(ba, l) and inside(bb, l) then
      win:line(ba[1] + ba[3] / 2, ba[2] + ba[4] / 2, bb[1] + bb[3] / 2, bb[2] + bb[4] / 2, c.dim)
    end
  end
  self.boxes = {}
  for id, room in pairs(map.rooms) do
    local b = l.box(room)
    if inside(b, l) then
      local here = id == map.current
      win:clear(b[1] - 1, b[2] - 1, b[3] + 2, b[4] + 2, here and c.select_bg or c.panel_border)
      local bg = here and c.select_bg or c.bg
      win:clear(b[1], b[2], b[3], b[4], bg)
      draw_name(v, win, l.face, room.name, b, here and c.select_fg or c.fg, bg)
      self.boxes[#self.boxes + 1] = { id = id, box = b }
    end
  end
  local picked = map.rooms[self.picked or ""]
  if picked then
    v.draw_text_fit(win, l.face, picked.name .. (self.picked == map.current and " (you are here)" or ""),
      c.fg, p[1] + l.pad, l.bottom + l.pad, p[3] - 2 * l.pad, c.panel_bg)
  end
end

-- A click on a room shows its name; anywhere else in the panel nothing.
function A:mouse_down(button, x, y)
  if not self:overlay() then return nil end
  for _, b in ipairs(self.boxes or {}) do
    local r = b.box
    if x >= r[1] and x < r[1] + r[3] and y >= r[2] and y < r[2] + r[4] then
      self.picked = b.id
      self.view.dirty()
      return true
    end
  end
  return true
end

return automap
