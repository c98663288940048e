-- plume3 world: names, places, what the player can see and reach, light,
-- room descriptions, moving the player, and the checks of a game's
-- definitions made when it starts.
local P = ...
local markup = P.markup
local esc, link, tag, join = markup.esc, markup.link, markup.tag, markup.join

function P.id_of(x)
  if type(x) == "table" then return x.id end
  return x
end

-- A text field may be a string or a function(self) returning one.
function P.text(v, self, act)
  if type(v) == "function" then v = v(self, act) end
  if v == nil or v == true then return nil end
  return tostring(v)
end

function P.name(o) return P.text(o.name, o) or o.id end

function P.a(o)
  local n = esc(P.name(o))
  if o.proper then return n end
  local article = o.article or (P.name(o):match("^[AEIOUaeiou]") and "an" or "a")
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

-- Places ------------------------------------------------------------------

function P.kind(o) return P.kinds[o.id] or (o.pseudo and "scenery") end
function P.is_room(id) return P.kinds[id] == "room" end

-- Objects whose loc is id, in the order they were defined.
function P.contents(id)
  local list = {}
  for _, oid in ipairs(P.order) do
    local o = P.objects[oid]
    if o.loc == id and oid ~= "player" then list[#list + 1] = o end
  end
  return list
end

function P.door_in(d, room_id)
  local b = d.between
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
    if P.kinds[o.id] == "room" then return o end
    if P.kinds[o.id] == "door" then
      local here = P.objects.player.loc
      if P.door_in(o, here) then return P.objects[here] end
      return P.objects[o.between[1]]
    end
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

local function add_with_contents(list, seen, o, light_only)
  if seen[o] then return end
  seen[o] = true
  list[#list + 1] = o
  if shows_contents(o) then
    for _, c in ipairs(P.contents(o.id)) do add_with_contents(list, seen, c, light_only) end
  end
end

-- Everything in the room and carried, ignoring light.
local function everything_near(room_id)
  local list, seen = {}, {}
  for _, o in ipairs(P.contents(room_id)) do add_with_contents(list, seen, o) end
  for _, oid in ipairs(P.order) do
    local d = P.objects[oid]
    if P.kinds[oid] == "door" and P.door_in(d, room_id) and not seen[d] then
      seen[d] = true
      list[#list + 1] = d
    end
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
-- the room's scenery and the player's possessions.
function P.scope()
  local room_id = P.objects.player.loc
  if P.is_lit(room_id) then
    local list, seen = everything_near(room_id)
    for _, s in ipairs(P.scenery[room_id] or {}) do list[#list + 1] = s end
    seen[P.objects.player] = true
    list[#list + 1] = P.objects.player
    return list
  end
  local list, seen = {}, {}
  for _, o in ipairs(P.contents("player")) do add_with_contents(list, seen, o) end
  list[#list + 1] = P.objects.player
  return list
end

-- Descriptions ------------------------------------------------------------

function P.list_words(items)
  if #items == 0 then return "" end
  if #items == 1 then return items[1] end
  return table.concat(items, ", ", 1, #items - 1) .. " and " .. items[#items]
end

-- "a box (in which is a coin)" and the like.
function P.listed(o)
  local text = P.object_link(o)
  local notes = {}
  if o.lit and o.loc == "player" then notes[#notes + 1] = "providing light" end
  if o.worn then notes[#notes + 1] = "being worn" end
  if o.container and o.openable and not o.open and not o.transparent then notes[#notes + 1] = "closed" end
  if shows_contents(o) and (o.container or o.supporter) then
    local inner = {}
    for _, c in ipairs(P.contents(o.id)) do
      if not c.scenery then inner[#inner + 1] = P.listed(c) end
    end
    if #inner > 0 then
      local verb = #inner == 1 and "is " or "are "
      notes[#notes + 1] = (o.supporter and "on which " or "in which ") .. verb .. P.list_words(inner)
    end
  end
  if #notes > 0 then text = text .. " (" .. table.concat(notes, "; ") .. ")" end
  return text
end

local direction_names = {
  n = "north", s = "south", e = "east", w = "west", ne = "northeast", nw = "northwest",
  se = "southeast", sw = "southwest", u = "up", d = "down", ["in"] = "in", out = "out",
}
local direction_order = { "n", "ne", "e", "se", "s", "sw", "w", "nw", "u", "d", "in", "out" }
P.direction_names, P.direction_order = direction_names, direction_order

-- The room an exit leads to, when it is a plain one (for the exit list).
function P.exit_target(exit)
  if type(exit) == "string" and P.is_room(exit) then return exit end
  if type(exit) == "table" and P.is_room(exit.to) then return exit.to end
end

local function exits_text(r)
  if type(r.exits) ~= "table" or r.hide_exits then return nil end
  local items = {}
  for _, dir in ipairs(direction_order) do
    local e = r.exits[dir]
    if e ~= nil and (P.exit_target(e) or type(e) == "function") and not (type(e) == "table" and e.hidden) then
      items[#items + 1] = link(direction_names[dir])
    end
  end
  if #items == 0 then return nil end
  return "Exits: " .. P.list_words(items) .. "."
end

function P.room_description(r)
  local parts = { tag("h", esc(P.name(r))) }
  parts[#parts + 1] = P.text(r.desc, r)
  local plain, people = {}, {}
  for _, o in ipairs(P.contents(r.id)) do
    if o.scenery then
      -- mentioned by the room's own text
    elseif o.initial and not o.moved then
      parts[#parts + 1] = P.text(o.initial, o)
    elseif P.kinds[o.id] == "npc" then
      local text = P.text(o.here, o)
      people[#people + 1] = text or (P.capital(P.object_link(o)) .. " is here.")
    else
      plain[#plain + 1] = P.listed(o)
    end
  end
  for _, t in ipairs(people) do parts[#parts + 1] = t end
  if #plain > 0 then parts[#parts + 1] = "You can see " .. P.list_words(plain) .. " here." end
  parts[#parts + 1] = exits_text(r)
  return join(parts)
end

function P.dark_description()
  return join({ tag("h", "Darkness"), "It is pitch dark, and you can't see a thing." })
end

function P.look_text()
  local room_id = P.objects.player.loc
  if not P.is_lit(room_id) then return P.dark_description() end
  return P.room_description(P.objects[room_id])
end

function P.place_name()
  local room_id = P.objects.player.loc
  if not P.is_lit(room_id) then return "Darkness" end
  return P.name(P.objects[room_id])
end

function P.start_text()
  local g = P.game
  local parts = { markup.banner(g) }
  parts[#parts + 1] = P.text(g.intro, g)
  parts[#parts + 1] = P.look_text()
  return join(parts)
end

function P.help_text()
  local g = P.game
  local custom = P.text(g.help, g)
  return join({ custom,
    "Type commands such as " .. link("look") .. ", " .. link("inventory") ..
    ", examine the lamp, take the key, open the door, unlock the door with the key, put the coin in the box, " ..
    "talk to the keeper, or a direction such as " .. link("north") .. " (n, s, e, w, ne, nw, se, sw, up, down, in, out). " ..
    "A word alone examines that thing. x is examine, i is inventory, l is look, z is wait and g repeats the last command.",
    "Links in the text are commands too. " .. link("undo") .. " takes back a turn; save NAME and restore NAME keep " ..
    "and bring back your place; " .. link("restart") .. " starts again." })
end

-- Moving the player -------------------------------------------------------

-- Moves the player and returns the new room's description with the
-- arrival text.
function P.move_player(room_id, act)
  local r = P.objects[room_id]
  if P.kinds[room_id] ~= "room" then error("plume.go: no room with the id '" .. tostring(room_id) .. "'", 3) end
  P.objects.player.loc = room_id
  P.lib.dialog = false
  local first = not r.visited
  r.visited = true
  local parts = { P.look_text() }
  if r.on and r.on.arrive ~= nil then
    local res = P.call_handler(r, "arrive", r.on.arrive, act or { verb = "go", first = first })
    if type(res) == "string" then parts[#parts + 1] = res end
  end
  return join(parts)
end

-- Checks made when the game starts ---------------------------------------

local function is_name(s) return type(s) == "string" and s:match("^[%a_][%w_]*$") ~= nil end

function P.validate(g)
  local problems = {}
  local function bad(id, msg)
    problems[#problems + 1] = (id and P.where[id] or g.where or "main3.lua") .. ": " .. msg
  end
  if g.start == nil then
    bad(nil, "plume.game{...} needs start = \"<room id>\"")
  elseif not P.is_room(g.start) then
    bad(nil, "the start room '" .. tostring(g.start) .. "' is not a room")
  end
  for _, id in ipairs(P.order) do
    local o, kind = P.objects[id], P.kinds[id]
    local label = kind .. " '" .. id .. "'"
    -- An object given where an id is expected counts as its id.
    for _, field in ipairs({ "loc", "key", "talk" }) do
      if type(o[field]) == "table" and o[field].id then o[field] = o[field].id end
    end
    if kind == "room" then
      if o.exits ~= nil and type(o.exits) ~= "table" then bad(id, label .. ": exits must be a table") end
      for dir, e in pairs(type(o.exits) == "table" and o.exits or {}) do
        if not direction_names[dir] then
          bad(id, label .. ": '" .. tostring(dir) .. "' is not a direction (n, s, e, w, ne, nw, se, sw, u, d, in, out)")
        elseif type(e) == "string" then
          if is_name(e) and not P.is_room(e) then
            bad(id, label .. ": the exit " .. dir .. " leads to an unknown room '" .. e .. "'")
          end
        elseif type(e) == "table" then
          if type(e.door) == "table" then e.door = e.door.id end
          if type(e.to) == "table" then e.to = e.to.id end
          if not P.is_room(e.to) then
            bad(id, label .. ": the exit " .. dir .. " leads to an unknown room '" .. tostring(e.to) .. "'")
          end
          if e.door ~= nil and P.kinds[e.door] ~= "door" then
            bad(id, label .. ": the exit " .. dir .. " goes through an unknown door '" .. tostring(e.door) .. "'")
          end
        elseif type(e) ~= "function" then
          bad(id, label .. ": the exit " .. dir .. " must be a room id, a message, a table or a function")
        end
      end
      if o.scenery ~= nil then
        local list = {}
        for i, s in ipairs(type(o.scenery) == "table" and o.scenery or {}) do
          if type(s) ~= "table" or type(s[1]) ~= "string" then
            bad(id, label .. ": scenery entry " .. i .. " must be { \"words\", \"description\" }")
          else
            list[#list + 1] = { id = id .. "_scenery_" .. i, pseudo = true, scenery = true,
              name = s.name or s[1]:match("%S+$"), words = s[1], desc = s[2] }
          end
        end
        P.scenery[id] = list
      end
    elseif kind == "door" then
      local b = o.between
      if type(b) ~= "table" or #b ~= 2 then
        bad(id, label .. ": between = { \"room\", \"room\" } is needed")
      else
        for i = 1, 2 do
          if type(b[i]) == "table" then b[i] = b[i].id end
          if not P.is_room(b[i]) then bad(id, label .. ": between names an unknown room '" .. tostring(b[i]) .. "'") end
        end
      end
    elseif o.loc ~= nil and id ~= "player" then
      if o.loc ~= "player" and not P.objects[o.loc] then
        bad(id, label .. " is in an unknown place '" .. tostring(o.loc) .. "'")
      elseif o.loc == id then
        bad(id, label .. " is inside itself")
      end
    end
    if o.key ~= nil and not P.objects[o.key] then bad(id, label .. ": unknown key '" .. tostring(o.key) .. "'") end
    if o.talk ~= nil and not P.dialogs[o.talk] then bad(id, label .. ": unknown dialogue '" .. tostring(o.talk) .. "'") end
    if o.name == nil and kind ~= "room" then o.name = id:gsub("_", " ") end
  end
  for id, d in pairs(P.dialogs) do
    if type(d.nodes) ~= "table" or d.nodes.start == nil then
      bad(id, "dialog '" .. id .. "' needs nodes = { start = { ... } }")
    else
      for node_id, node in pairs(d.nodes) do
        for i, c in ipairs(type(node) == "table" and node.choices or {}) do
          if type(c[1]) ~= "string" and type(c[1]) ~= "function" then
            bad(id, "dialog '" .. id .. "', node " .. node_id .. ", choice " .. i .. " needs a label")
          elseif c.go and d.nodes[c.go] == nil then
            bad(id, "dialog '" .. id .. "', node " .. node_id .. ", choice " .. i ..
              " goes to an unknown node '" .. tostring(c.go) .. "'")
          end
        end
      end
    end
  end
  if #problems > 0 then error(table.concat(problems, "\n"), 0) end
end
