-- plume3: the world-model story library. Rooms, objects, doors, people,
-- regions, backdrops, conversation, dialogues, timers and a parser; games
-- call the functions defined here from main3.lua. The shared kit
-- (../plumekit) gives the meta commands, saves, undo and the markup.
local here_dir = parlour_plumepath and parlour_plumepath() or "plume3"
local data_dir = here_dir:match("^(.*)/[^/]*$") or "."

-- Library files are read from disk only (never from a game archive).
local function load_part(path, ...)
  local chunk, err = loadfile(path, "t")
  if not chunk then error(err, 0) end
  return chunk(...)
end

local kit = load_part(data_dir .. "/plumekit/kit.lua", data_dir .. "/plumekit")
local markup = kit.markup
local getinfo = debug.getinfo

plume = { version = "2.0", api = "plume3", esc = markup.esc, link = markup.link,
  features = markup.features, configure = kit.configure }

-- P is the library's inside, shared by its files.
local P = {
  kit = kit, markup = markup, plume = plume, raw = kit.changes.raw,
  objects = {}, order = {}, rank = {}, kinds = {}, where = {},
  dialogs = {}, timers = {}, timer_order = {}, rules = {}, regions = {}, region_order = {},
  scenery = {},     -- room id -> pseudo-objects made from room.scenery
  ids = {},         -- every id in use -> its kind
  -- The library's saved state: the open dialogue, timers, choices and
  -- topics used, who the player talks to, the room description mode.
  lib = { dialog = false, timers = {}, used = {}, talking = false, mode = "verbose" },
  library_phase = true,   -- definitions made now are the library's own
}

for _, part in ipairs({ "messages", "world", "describe", "grammar", "parser", "actions", "verbs",
  "conversation", "commands", "checks" }) do
  load_part(here_dir .. "/" .. part .. ".lua", P)
end

-- Definitions -------------------------------------------------------------

local function call_site(level)
  local info = getinfo(level + 1, "Sl")
  if not info then return "?" end
  return info.short_src .. ":" .. (info.currentline or 0)
end
P.call_site = call_site

local function define(kind, def, what)
  if type(def) ~= "table" then error(what .. "{...} takes a table", 3) end
  if P.started then error(what .. "{...}: definitions are made before the game starts", 3) end
  local id = def.id
  if id == nil then error(what .. "{...} needs an id", 3) end
  if type(id) ~= "string" or not id:match("^[%a_][%w_]*$") then
    error(what .. "{...}: the id " .. tostring(id) .. " is not a name of letters, digits and '_'", 3)
  end
  if P.ids[id] then
    error("duplicate id '" .. id .. "' (" .. P.ids[id] .. " defined at " .. P.where[id] .. ")", 3)
  end
  P.ids[id] = kind
  P.where[id] = call_site(3)
  return id
end

local function add_object(kind, def, what)
  local id = define(kind, def, what)
  P.objects[id] = def
  P.kinds[id] = kind
  P.order[#P.order + 1] = id
  P.rank[id] = #P.order
  return def
end

function room(def) return add_object("room", def, "room") end
function obj(def) return add_object("obj", def, "obj") end
function npc(def) return add_object("npc", def, "npc") end
function door(def)
  if type(def) == "table" then
    if def.openable == nil then def.openable = true end
    if def.open == nil then def.open = false end
  end
  return add_object("door", def, "door")
end
-- One object seen in many rooms (sky, river): rooms = { room or region ids }.
function backdrop(def) return add_object("backdrop", def, "backdrop") end

-- Rooms grouped: region{ id, rooms = { ... }, on = { ... }, every = fn }.
function region(def)
  local id = define("region", def, "region")
  P.regions[id] = def
  P.region_order[#P.region_order + 1] = id
  return def
end

function dialog(def)
  local id = define("dialog", def, "dialog")
  P.dialogs[id] = def
  return def
end

local function add_timer(kind, def, what)
  local id = define(kind, def, what)
  if type(def.run) ~= "function" and type(def.run) ~= "string" then
    error(what .. " '" .. id .. "' needs a run function", 3)
  end
  def.kind = kind
  P.timers[id] = def
  P.timer_order[#P.timer_order + 1] = id
  return def
end
function every(def) return add_timer("every", def, "every") end
function fuse(def) return add_timer("fuse", def, "fuse") end

function rule(def)
  if type(def) ~= "table" or type(def.run) ~= "function" and type(def.run) ~= "string" then
    error("rule{...} needs a verb and a run function", 2)
  end
  def.where = call_site(2)
  P.rules[#P.rules + 1] = def
  return def
end

-- New verbs and patterns: verb{ "push", "push *", "press *", default = "Nothing happens." }
function verb(def)
  if type(def) ~= "table" or type(def[1]) ~= "string" then
    error("verb{...} needs the action name first, then its patterns", 2)
  end
  P.add_verb(def, call_site(2))
  return def
end

-- Objects by id; an unknown id is an error, not a silent nil.
O = setmetatable({}, {
  __index = function(_, id)
    local o = P.objects[id]
    if o == nil then error("no object with the id '" .. tostring(id) .. "'", 2) end
    return o
  end,
  __newindex = function() error("objects are made with room{}, obj{}, door{}, npc{} and backdrop{}", 2) end,
})

local session
local lib = { api = "plume3", handles_again = true }

function here() return P.objects[P.objects.player.loc] end
function has(id) return P.held_by_player(P.id_of(id)) end
function move(id, to)
  id = P.id_of(id)
  local o = P.objects[id]
  if not o then error("move: no object with the id '" .. tostring(id) .. "'", 2) end
  if to ~= nil then
    to = P.id_of(to)
    if not P.objects[to] then error("move: no place with the id '" .. tostring(to) .. "'", 2) end
  end
  o.loc = to
  o.hidden = nil
end
function rnd(a, b) return session.rnd(a, b) end
function seq(key, list) return session.seq(key, list) end
function cycle(key, list) return session.cycle(key, list) end
function shuffle(key, list) return session.shuffle(key, list) end

function plume.say(text) session.say(text) end
function plume.finish(text) session.finish(text) end
function plume.award(key, points) return session.award(key, points) end
function plume.score() return session.state.score end
function plume.turn() return session.state.turn end
function plume.go(room_id) return P.move_player(P.id_of(room_id)) end
function plume.start(id, turns)
  local t = P.timers[id]
  if not t then error("plume.start: no timer with the id '" .. tostring(id) .. "'", 2) end
  if t.kind == "fuse" then
    if type(turns) ~= "number" or turns < 1 then error("plume.start: a fuse needs a number of turns", 2) end
    -- Counted from the next turn: the turn that lights a fuse is not one.
    P.lib.timers[id] = { left = math.floor(turns), fresh = true }
  else
    P.lib.timers[id] = { active = true }
  end
end
function plume.stop(id)
  local t = P.timers[id]
  if not t then error("plume.stop: no timer with the id '" .. tostring(id) .. "'", 2) end
  P.lib.timers[id] = t.kind == "every" and { active = false } or nil
end
function plume.left(id)
  local t = P.lib.timers[id]
  return t and t.left
end
function plume.talk(dialog_id, node) return P.start_dialog(dialog_id, node) end
function plume.region(id) return P.in_region(P.objects.player.loc, id) end
function plume.topic_used(person, index) return P.topic_used(P.id_of(person), index) end
-- The word count rule for library texts: plume.plural(3, "turn") is "3 turns".
function plume.plural(n, one, many) return P.count(n, one, many) end
plume.messages = P.messages

function plume.game(def)
  if type(def) ~= "table" then error("plume.game{...} takes a table", 2) end
  def.vars = def.vars or {}
  def.where = call_site(2)
  def.ini = function(self) return P.ini(self) end
  game = def
  return def
end

-- A game that never calls plume.game gets a clear message.
game = { ini = function() error("main3.lua never called plume.game{ title = ..., start = ... }", 0) end }

-- Start -------------------------------------------------------------------

function plume:init()
  P.objects.player = {
    id = "player", name = "yourself", words = "me myself self", proper = true,
    desc = "As good-looking as ever.",
  }
  P.kinds.player, P.ids.player, P.where.player = "player", "player", "the library"
  P.order[#P.order + 1] = "player"
  P.rank.player = #P.order
  P.define_standard_verbs()
  P.library_phase = false
  session = kit.session(lib, plume)
  P.session = session
end

-- The state: every object is tracked field by field, the game's
-- variables and the library's own state are compared whole.
function lib.track(tracker)
  for _, id in ipairs(P.order) do
    tracker.track(id, P.objects[id], P.on_write)
  end
  tracker.watch("@vars", function() return game.vars end)
  tracker.track("@lib", P.lib)
end

function lib.play(command) return P.play(command) end
function lib.split(text) return P.split(text) end
function lib.start() return P.start_text() end
function lib.look() return P.look_text() end
function lib.place() return P.place_name() end
function lib.words() return P.dictionary() end
-- The room the player is in: its id and the name shown for it now
-- ("Darkness" in the dark), for the front end's map (@room).
function lib.room()
  local room = P.room_of(P.objects.player)
  return room and room.id, P.place_name()
end
function lib.reset() P.forget() end
function lib.check()
  local loc = P.objects.player.loc
  if P.kinds[loc] ~= "room" then return "the player would be nowhere." end
end
function lib.help() return P.help_text() end

function P.ini(g)
  lib.game = g
  P.game = g
  P.validate(g)
  P.objects.player.loc = g.start
  P.objects[g.start].visited = true
  for _, id in ipairs(P.timer_order) do
    local t = P.timers[id]
    if t.kind == "every" then P.lib.timers[id] = { active = t.active ~= false } end
  end
  P.started = true
  session.take_baseline()
  P.build_index()
end

iface = {}
function iface:cmd(text)
  if not session then return "The game has not started.", false end
  return session.command(text)
end
