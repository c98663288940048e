-- plume3 world: names, places and what holds what, what the player can see
-- and reach, light, regions and backdrops, and moving the player.
local P = ...
local markup = P.markup
local esc, link, join = markup.esc, markup.link, markup.join

function P.id_of(x)
  if type(x) == "table" then return x.id end
  return x
end

-- A text field may be a string or a function(self, ...) returning one.
function P.text(v, self, ...)
  if type(v) == "function" then v = v(self, ...) end
  if v == nil or v == true or v == false then return nil end
  return tostring(v)
end

function P.name(o) return P.text(o.name, o) or o.id end

function P.a(o)
  local n = esc(P.name(o))
  if o.proper then return n end
  local article = o.article or (o.plural and "some") or (P.name(o):match("^[AEIOUaeiou]") and "an" or "a")
  if article == "" then return n end
  return article .. " " .. n
end

function P.the(o)
  if o.proper then return esc(P.name(o)) end
  return "the " .. esc(P.name(o))
end

local function capital(s) return (s:gsub("^%l", string.upper)) end
function P.The(o) return capital(P.the(o)) end
P.capital = capital

-- A link that examines the object; its text is markup already.
function P.object_link(o, text)
  return link("examine " .. P.name(o), text or P.a(o))
end

function P.list_words(items, last)
  if #items == 0 then return "" end
  if #items == 1 then return items[1] end
  return table.concat(items, ", ", 1, #items - 1) .. " " .. (last or "and") .. " " .. items[#items]
end

-- Places ------------------------------------------------------------------

function P.kind(o) return P.kinds[o.id] or (o.pseudo and "scenery") end
function P.is_room(id) return P.kinds[id] == "room" end
function P.is_person(o) return P.kinds[o.id] == "npc" end

-- What holds what: loc id -> its objects in the order they were defined,
-- kept as objects move (P.on_write is told of every write).
local children = {}

local function insert(list, o)
  local r = P.rank[o.id]
  local i = #list
  while i >= 1 and P.rank[list[i].id] > r do i = i - 1 end
  table.insert(list, i + 1, o)
end

local function remove(list, o)
  for i = #list, 1, -1 do
    if list[i] == o then table.remove(list, i) return end
  end
end

function P.on_write(o, key, old, new)
  if key == "name" or key == "words" then P.vocabulary_changed() end
  if key == "loc" and old ~= new and P.indexed then
    if old ~= nil and children[old] then remove(children[old], o) end
    if new ~= nil then
      local list = children[new]
      if not list then
        list = {}
        children[new] = list
      end
      insert(list, o)
    end
  end
end

function P.build_index()
  children = {}
  P.doors, P.backdrops = {}, {}
  for _, id in ipairs(P.order) do
    local o = P.objects[id]
    if P.kinds[id] == "door" then P.doors[#P.doors + 1] = o end
    if P.kinds[id] == "backdrop" then P.backdrops[#P.backdrops + 1] = o end
    local loc = P.raw(o).loc
    if loc ~= nil then
      local list = children[loc]
      if not list then
        list = {}
        children[loc] = list
      end
      list[#list + 1] = o
    end
  end
  P.indexed = true
end

-- Objects whose loc is id, in the order they were defined (a new list).
function P.contents(id)
  local list = {}
  for i, o in ipairs(children[id] or {}) do
    if o.id ~= "player" then list[#list + 1] = o end
  end
  return list
end

-- Things inside o that are not hidden under or behind it, nor parts.
function P.visible_contents(id)
  local list = {}
  for _, o in ipairs(P.contents(id)) do
    if not o.hidden and not o.part_of then list[#list + 1] = o end
  end
  return list
end

-- A handler of an object: o.on[verb] or o.after[verb], or nil.
function P.handler(o, group, verb)
  local t = P.raw(o)[group]
  return type(t) == "table" and t[verb] or nil
end

-- The library's own reads of tables it never changes go to the store, so
-- that they do not count as touches of the state.
function P.door_in(d, room_id)
  local b = P.raw(d).between
  return type(b) == "table" and (b[1] == room_id or b[2] == room_id)
end

function P.is_open_container(o)
  return o.container and (o.open or not o.openable or o.transparent)
end

-- Things inside o that can be seen from outside it.
local function shows_contents(o)
  return o.supporter or P.is_open_container(o) or P.kinds[o.id] == "npc" or o.id == "player"
end
P.shows_contents = shows_contents

-- The room an object is in, through containers and holders; nil if none.
function P.room_of(o)
  local seen = 0
  while o and seen < 100 do
    local kind = P.kinds[o.id]
    if kind == "room" then return o end
    if kind == "door" or kind == "backdrop" then return P.objects[P.objects.player.loc] end
    o = P.objects[o.loc]
    seen = seen + 1
  end
end

function P.held_by_player(id)
  local o = P.objects[id]
  local seen = 0
  while o and seen < 100 do
    if o.loc == "player" then return true end
    o = P.objects[o.loc]
    seen = seen + 1
  end
  return false
end

-- True when `inner` is somewhere inside `outer`.
function P.inside(inner, outer)
  local o, seen = inner, 0
  while o and seen < 100 do
    if o.loc == outer.id then return true end
    o = P.objects[o.loc]
    seen = seen + 1
  end
  return false
end

-- Regions ------------------------------------------------------------------

-- Region id -> set of its room ids (regions may hold regions); made when
-- the game starts.
local members = {}
P.members = members

function P.in_region(room_id, region_id)
  local m = members[region_id]
  return m ~= nil and m[room_id] == true
end

-- The regions of a room, in the order they were defined.
function P.regions_of(room_id)
  local list = {}
  for _, id in ipairs(P.region_order) do
    if members[id][room_id] then list[#list + 1] = P.regions[id] end
  end
  return list
end

-- Backdrops present in a room.
function P.backdrops_in(room_id)
  local list = {}
  for _, b in ipairs(P.backdrops) do
    do
      if b.everywhere then
        list[#list + 1] = b
      elseif type(P.raw(b).rooms) == "table" then
        for _, r in ipairs(P.raw(b).rooms) do
          if r == room_id or P.in_region(room_id, r) then
            list[#list + 1] = b
            break
          end
        end
      end
    end
  end
  return list
end

-- Scope --------------------------------------------------------------------

local function add_with_contents(list, seen, o)
  if seen[o] then return end
  seen[o] = true
  list[#list + 1] = o
  local open = shows_contents(o)
  for _, c in ipairs(P.contents(o.id)) do
    -- Parts are always there with their whole; hidden things are not
    -- found until looked for.
    if c.part_of or (open and not c.hidden) then add_with_contents(list, seen, c) end
  end
end

-- Everything in the room and carried, ignoring light.
local function everything_near(room_id)
  local list, seen = {}, {}
  for _, o in ipairs(P.contents(room_id)) do
    if not o.hidden then add_with_contents(list, seen, o) end
  end
  for _, d in ipairs(P.doors) do
    if P.door_in(d, room_id) and not seen[d] then add_with_contents(list, seen, d) end
  end
  for _, o in ipairs(P.contents("player")) do add_with_contents(list, seen, o) end
  return list, seen
end

function P.is_lit(room_id)
  local r = P.objects[room_id]
  if not r then return false end
  if not r.dark then return true end
  for _, o in ipairs(everything_near(room_id)) do
    if o.lit then return true end
  end
  return false
end

-- What the player can refer to: the room's things (when there is light),
-- its scenery and backdrops, and the player's possessions.
function P.scope()
  local room_id = P.objects.player.loc
  if P.is_lit(room_id) then
    local list, seen = everything_near(room_id)
    for _, s in ipairs(P.scenery[room_id] or {}) do list[#list + 1] = s end
    for _, b in ipairs(P.backdrops_in(room_id)) do add_with_contents(list, seen, b) end
    if not seen[P.objects.player] then list[#list + 1] = P.objects.player end
    return list
  end
  local list, seen = {}, {}
  for _, o in ipairs(P.contents("player")) do add_with_contents(list, seen, o) end
  list[#list + 1] = P.objects.player
  return list
end

function P.in_scope(o)
  for _, x in ipairs(P.scope()) do
    if x == o then return true end
  end
  return false
end

-- Moving the player --------------------------------------------------------

local function region_set(room_id)
  local set = {}
  for _, r in ipairs(P.regions_of(room_id)) do set[r] = true end
  return set
end

-- Runs the arrive handlers of the regions entered and of the room.
local function arrival(from, r, act)
  local parts = {}
  local before = from and region_set(from) or {}
  for _, reg in ipairs(P.regions_of(r.id)) do
    if not before[reg] and P.handler(reg, "on", "arrive") ~= nil then
      local res = P.call_handler(reg, "on.arrive", P.handler(reg, "on", "arrive"), act)
      if type(res) == "string" then parts[#parts + 1] = res end
    end
  end
  if P.handler(r, "on", "arrive") ~= nil then
    local res = P.call_handler(r, "on.arrive", P.handler(r, "on", "arrive"), act)
    if type(res) == "string" then parts[#parts + 1] = res end
  end
  return parts
end

-- Leave handlers of the room and of the regions left: text or true stops.
function P.leaving(from, to, act)
  local r = P.objects[from]
  if P.handler(r, "on", "leave") ~= nil then
    local res = P.call_handler(r, "on.leave", P.handler(r, "on", "leave"), act)
    if res then return res end
  end
  local after = to and region_set(to) or {}
  for _, reg in ipairs(P.regions_of(from)) do
    if not after[reg] and P.handler(reg, "on", "leave") ~= nil then
      local res = P.call_handler(reg, "on.leave", P.handler(reg, "on", "leave"), act)
      if res then return res end
    end
  end
end

-- Moves the player and returns the new room's description with the
-- arrival texts.
function P.move_player(room_id, act)
  local r = P.objects[room_id]
  if P.kinds[room_id] ~= "room" then error("plume.go: no room with the id '" .. tostring(room_id) .. "'", 3) end
  local from = P.objects.player.loc
  P.objects.player.loc = room_id
  P.lib.dialog = false
  P.lib.talking = false
  P.lib.seat = false
  local first = not r.visited
  r.visited = true
  local parts = { P.look_text(first) }
  act = act or { verb = "go" }
  act.first = first
  for _, t in ipairs(arrival(from, r, act)) do parts[#parts + 1] = t end
  return join(parts)
end
