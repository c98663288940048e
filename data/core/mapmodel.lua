-- The map the player's explorations draw: the rooms seen, each with its
-- name and a cell on a grid, and the ways taken between them (a room, a
-- direction, the room it led to). A room is placed one cell from the room
-- it was reached from, in the direction taken (the nearest free cell when
-- that one is taken); up, down, in and out, and rooms reached otherwise
-- (a restore, a jump in time), go to the nearest free cell. Plain data in
-- and out (data, from_data), so the map is kept with the game's state.
local mapmodel = {}
local M = {}
M.__index = M

-- A game that reports endless rooms stops growing the map here.
local MAX_ROOMS, MAX_LINKS = 2000, 8000
local MAX_TEXT = 200

local STEP = {
  n = { 0, -1 }, s = { 0, 1 }, e = { 1, 0 }, w = { -1, 0 },
  ne = { 1, -1 }, nw = { -1, -1 }, se = { 1, 1 }, sw = { -1, 1 },
}
local DIRECTIONS = {
  n = "n", north = "n", s = "s", south = "s", e = "e", east = "e", w = "w", west = "w",
  ne = "ne", northeast = "ne", nw = "nw", northwest = "nw", se = "se", southeast = "se",
  sw = "sw", southwest = "sw", u = "u", up = "u", d = "d", down = "d",
  ["in"] = "in", inside = "in", out = "out", outside = "out",
}
local MOVES = { go = true, walk = true, run = true, head = true, climb = true }
mapmodel.STEP = STEP

-- The direction a command moves in ("n", "u", "in" ...), or nil:
-- "north", "go north", "walk n" and the like.
function mapmodel.direction(command)
  local words = {}
  for w in tostring(command):lower():gmatch("%a+") do words[#words + 1] = w end
  if #words == 2 and MOVES[words[1]] then return DIRECTIONS[words[2]] end
  if #words == 1 then return DIRECTIONS[words[1]] end
end

function mapmodel.new()
  return setmetatable({ rooms = {}, cells = {}, links = {}, count = 0, current = nil }, M)
end

-- The room in cell (x, y), or nil.
function M:at(x, y)
  return self.cells[x .. "," .. y]
end

function M:place(id, name, x, y)
  self.rooms[id] = { name = name, x = x, y = y }
  self.cells[x .. "," .. y] = id
  self.count = self.count + 1
  return self.rooms[id]
end

-- The free cell nearest (x, y), in rings around it.
function M:free_near(x, y)
  if not self:at(x, y) then return x, y end
  for ring = 1, MAX_ROOMS do
    for dy = -ring, ring do
      for dx = -ring, ring do
        if math.max(math.abs(dx), math.abs(dy)) == ring and not self:at(x + dx, y + dy) then
          return x + dx, y + dy
        end
      end
    end
  end
end

function M:link(from, dir, to)
  for _, l in ipairs(self.links) do
    if l.from == from and l.dir == dir then
      l.to = to
      return
    end
  end
  if #self.links < MAX_LINKS then self.links[#self.links + 1] = { from = from, dir = dir, to = to } end
end

-- The player is in room id (shown as name), having gone dir from the room
-- before (nil: got there another way). Returns true when the map changed.
function M:arrive(id, name, dir)
  id, name = tostring(id):sub(1, MAX_TEXT), tostring(name or id):sub(1, MAX_TEXT)
  local from = self.current and self.rooms[self.current] and self.current
  local room = self.rooms[id]
  local changed = false
  if not room then
    if self.count >= MAX_ROOMS then return false end
    local x, y = 0, 0
    if from then
      local f, step = self.rooms[from], STEP[dir or ""]
      if step then x, y = self:free_near(f.x + step[1], f.y + step[2])
      else x, y = self:free_near(f.x, f.y) end
    else
      x, y = self:free_near(0, 0)
    end
    room = self:place(id, name, x, y)
    changed = true
  elseif room.name ~= name then
    room.name, changed = name, true
  end
  if from and dir and from ~= id then
    self:link(from, dir, id)
    changed = true
  end
  if self.current ~= id then self.current, changed = id, true end
  return changed
end

-- Plain data for the state file.
function M:data()
  local rooms, links = {}, {}
  for id, r in pairs(self.rooms) do rooms[id] = { name = r.name, x = r.x, y = r.y } end
  for i, l in ipairs(self.links) do links[i] = { from = l.from, dir = l.dir, to = l.to } end
  return { rooms = rooms, links = links, current = self.current }
end

-- The map from data of unknown origin: what is not a room or a link to
-- known rooms is left out.
function mapmodel.from_data(data)
  local m = mapmodel.new()
  if type(data) ~= "table" then return m end
  local function int(v) return type(v) == "number" and v == math.floor(v) and math.abs(v) < 1e6 end
  if type(data.rooms) == "table" then
    for id, r in pairs(data.rooms) do
      if m.count < MAX_ROOMS and type(id) == "string" and #id <= MAX_TEXT and type(r) == "table"
          and type(r.name) == "string" and int(r.x) and int(r.y) and not m:at(r.x, r.y) then
        m:place(id, r.name:sub(1, MAX_TEXT), r.x, r.y)
      end
    end
  end
  if type(data.links) == "table" then
    for _, l in ipairs(data.links) do
      if type(l) == "table" and type(l.dir) == "string" and m.rooms[l.from] and m.rooms[l.to] then
        m:link(l.from, l.dir, l.to)
      end
    end
  end
  if m.rooms[data.current] then m.current = data.current end
  return m
end

return mapmodel
