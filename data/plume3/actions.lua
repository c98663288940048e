-- plume3 actions: the handler order (room, its regions, noun, second noun,
-- rules, library check, library action, after) and the verbs of things and
-- places: looking, taking, putting, opening, locking, wearing, switching,
-- going, entering and sitting.
local P = ...
local markup = P.markup
local link, join = markup.link, markup.join
local traceback = debug.traceback
local msg = P.msg

-- Handlers ----------------------------------------------------------------

-- Runs a handler: a string is the answer; a function(self, act) returns
-- text (the answer), true (stop silently) or nil (go on). Errors name the
-- handler and the object.
function P.call_handler(self, name, h, act)
  if type(h) == "string" then return h end
  if type(h) ~= "function" then return nil end
  local ok, res = xpcall(h, function(e)
    e = tostring(e)
    if not e:find("%(in [%w_.]+ of ") then
      e = e .. " (in " .. name .. " of " .. (P.kinds[self.id] or "object") .. " '" .. tostring(self.id) .. "')"
    end
    if DEBUG then return traceback(e, 2) end
    return e
  end, self, act)
  if not ok then error(res, 0) end
  if res == true then return true end
  if res == nil or res == false then return nil end
  return tostring(res)
end

local function rule_applies(r, act, verb)
  local v = r.verb or r[1]
  local match = v == "*" or v == verb
  if type(v) == "table" then
    match = false
    for _, x in ipairs(v) do if x == verb then match = true end end
  end
  if not match then return false end
  if r.when == nil then return true end
  local ok, res = pcall(r.when, act)
  if not ok then error(tostring(res) .. " (in the when of the rule at " .. r.where .. ")", 0) end
  return res
end

-- Who hears about an action: the room, its regions, the nouns.
local function listeners(act)
  local room = P.objects[P.objects.player.loc]
  local list = { room }
  for _, reg in ipairs(P.regions_of(room.id)) do list[#list + 1] = reg end
  if act.noun then list[#list + 1] = act.noun end
  if act.second and act.second ~= act.noun then list[#list + 1] = act.second end
  return list
end

local function before_handlers(act)
  for _, who in ipairs(listeners(act)) do
    local on = P.raw(who).on
    if type(on) == "table" and on[act.verb] ~= nil then
      local res = P.call_handler(who, "on." .. act.verb, on[act.verb], act)
      if res == true then return "" end
      if res then return res end
    end
  end
  return P.run_rules(act.verb, act)
end

-- The rules for a verb, in the order they were made: the first that
-- answers (text, or true for silence) stops the action.
function P.run_rules(verb, act)
  for _, r in ipairs(P.rules) do
    if rule_applies(r, act, verb) then
      local res = P.call_handler({ id = "rule at " .. r.where }, "rule", r.run, act)
      if res == true then return "" end
      if res then return res end
    end
  end
end

local function after_handlers(act, report)
  for _, who in ipairs(listeners(act)) do
    local after = P.raw(who).after
    if type(after) == "table" and after[act.verb] ~= nil then
      local res = P.call_handler(who, "after." .. act.verb, after[act.verb], act)
      if res == true then report = "" elseif res then report = res end
    end
  end
  return report
end

-- One action through the whole order; returns its text.
function P.perform(act)
  local v = P.verb_defs[act.verb]
  local res = before_handlers(act)
  if res then return res end
  if v.check then
    res = v.check(act)
    if res then return res end
  end
  local report
  if v.run then report = v.run(act) else report = P.text(v.default, act) or msg("push") end
  return after_handlers(act, report or "")
end

-- Takes the object first when an action needs it held. Returns the note
-- to show, or false and the text of the failed take.
function P.implicit_take(o)
  if o.loc == "player" then return nil end
  local text = P.perform({ verb = "take", noun = o, implicit = true })
  if o.loc ~= "player" then return false, text end
  return msg("first_taking", { noun = o })
end

-- Looking -----------------------------------------------------------------

local V = P.verb_defs
local is_person = P.is_person

V.look = { run = function() return P.look_text() end }

local function contents_sentence(o, inner)
  return msg(o.supporter and "see_on" or "see_in", { noun = o }, { list = P.listed_all(inner) })
end

local function listable(o)
  local list = {}
  for _, c in ipairs(P.visible_contents(o.id)) do
    if not c.scenery then list[#list + 1] = c end
  end
  return list
end

V.examine = {
  run = function(act)
    local o = act.noun
    if o.id == "player" then return P.text(o.desc, o) end
    local parts = { P.text(o.desc, o, act) or msg("examine_nothing", act) }
    if o.pseudo then return parts[1] end
    if o.openable and (o.container or P.kinds[o.id] == "door") then
      parts[#parts + 1] = msg(o.open and "examine_open" or (o.locked and "examine_locked" or "examine_closed"), act)
    end
    if o.lit ~= nil and o.switchable ~= false then
      parts[#parts + 1] = msg(o.lit and "examine_on" or "examine_off", act)
    end
    if o.worn then parts[#parts + 1] = msg("examine_worn", act) end
    local inner = listable(o)
    if is_person(o) then
      if #inner > 0 then parts[#parts + 1] = msg("examine_carrying", act, { list = P.listed_all(inner) }) end
    elseif P.shows_contents(o) and (o.container or o.supporter) and #inner > 0 then
      parts[#parts + 1] = contents_sentence(o, inner)
    end
    local parts_of = {}
    for _, c in ipairs(P.contents(o.id)) do
      if c.part_of then parts_of[#parts_of + 1] = P.object_link(c) end
    end
    if #parts_of > 0 then parts[#parts + 1] = msg("examine_parts", act, { list = P.list_words(parts_of) }) end
    return table.concat(parts, " ")
  end,
}

V.read = {
  run = function(act)
    if act.noun.text ~= nil then return P.text(act.noun.text, act.noun, act) end
    return V.examine.run(act)
  end,
}

V.search = {
  check = function(act)
    local o = act.noun
    if o.container and not P.is_open_container(o) then return msg("examine_closed", act) end
  end,
  run = function(act)
    local o = act.noun
    if not (o.container or o.supporter or is_person(o)) then return msg("search_nothing", act) end
    local inner = listable(o)
    if #inner == 0 then return msg(o.supporter and "nothing_on" or "nothing_in", act) end
    return contents_sentence(o, inner)
  end,
}

-- Looking under or behind finds what was hidden there: it comes out into
-- the open, where the thing it was under stands.
local function reveal(place)
  return function(act)
    local o = act.noun
    local found = {}
    for _, c in ipairs(P.contents(o.id)) do
      if c.hidden == place then found[#found + 1] = c end
    end
    if #found == 0 then return msg(place .. "_nothing", act) end
    local names = {}
    for _, c in ipairs(found) do
      c.hidden = nil
      c.loc = o.loc == nil and P.objects.player.loc or o.loc
      names[#names + 1] = P.object_link(c)
      act.it = c
    end
    return msg(place .. "_found", act, { list = P.list_words(names) })
  end
end
V.look_under = { run = reveal("under") }
V.look_behind = { run = reveal("behind") }

local function mode(name)
  return { free = true, run = function()
    P.lib.mode = name
    return msg("mode_" .. name)
  end }
end
V.verbose, V.brief, V.superbrief = mode("verbose"), mode("brief"), mode("superbrief")

-- Taking and putting ------------------------------------------------------

V.take = {
  check = function(act)
    local o = act.noun
    if o.id == "player" then return msg("take_self", act) end
    if o.loc == "player" then return msg("take_already", act) end
    if is_person(o) then return msg("take_person", act) end
    if o.part_of then return msg("take_part", { noun = o, second = P.objects[o.part_of] }) end
    if o.pseudo or o.scenery or P.kinds[o.id] == "backdrop" then return msg("take_scenery", act) end
    if o.fixed or P.kinds[o.id] == "door" then return msg("take_fixed", act) end
    local holder = P.objects[o.loc]
    if holder and is_person(holder) then return msg("take_belongs", { noun = o, second = holder }) end
    if P.inside(P.objects.player, o) or P.lib.seat == o.id then return msg("take_inside", act) end
    if act.second and o.loc ~= act.second.id then
      return msg("take_not_there", act, { where = act.second.supporter and "on" or "in" })
    end
  end,
  run = function(act)
    act.noun.loc = "player"
    act.noun.moved = true
    return msg("take_done", act)
  end,
}

V.drop = {
  check = function(act)
    if act.noun.loc ~= "player" then return msg("drop_not_held", act) end
  end,
  run = function(act)
    local o = act.noun
    local note = o.worn and (msg("first_taking_off", act) .. " ") or ""
    o.worn = nil
    o.loc = P.objects.player.loc
    o.moved = true
    return note .. msg("drop_done", act)
  end,
}

local function put_check(act, into)
  local o, target = act.noun, act.second
  if o == target or P.inside(target, o) then return msg("put_itself", act) end
  if into and not target.container then return msg("put_not_container", act) end
  if not into and not target.supporter then return msg("put_not_supporter", act) end
  if into and not P.is_open_container(target) then return msg("put_closed", act) end
  if o.id == "player" or is_person(o) then return msg("put_wont", act) end
  local note, failed = P.implicit_take(o)
  if note == false then return failed end
  act.note = note
end

local function put_run(act, into)
  act.noun.loc = act.second.id
  act.noun.worn = nil
  act.noun.moved = true
  local text = msg(into and "put_in_done" or "put_on_done", act)
  if act.note then text = act.note .. " " .. text end
  return text
end

V.put_in = { check = function(act) return put_check(act, true) end, run = function(act) return put_run(act, true) end }
V.put_on = { check = function(act) return put_check(act, false) end, run = function(act) return put_run(act, false) end }

V.inventory = {
  run = function()
    local items = P.contents("player")
    if #items == 0 then return msg("inventory_empty") end
    return msg("inventory", nil, { list = P.listed_all(items) })
  end,
}

-- Opening, locking, wearing, switching ------------------------------------

local function openable(o) return o.openable and (o.container or P.kinds[o.id] == "door") end

V.open = {
  check = function(act)
    local o = act.noun
    if not openable(o) then return msg("open_cant", act) end
    if o.open then return msg("open_already", act) end
    if o.locked then return msg("open_locked", act) end
  end,
  run = function(act)
    local o = act.noun
    o.open = true
    if o.container and not o.transparent then
      local inner = listable(o)
      if #inner > 0 then return msg("open_revealing", act, { list = P.listed_all(inner) }) end
    end
    return msg("open_done", act)
  end,
}

V.close = {
  check = function(act)
    local o = act.noun
    if not openable(o) then return msg("close_cant", act) end
    if not o.open then return msg("close_already", act) end
  end,
  run = function(act)
    act.noun.open = false
    return msg("close_done", act)
  end,
}

local function lock_check(act, locking)
  local o, key = act.noun, act.second
  if o.key == nil and not o.locked then return msg("no_lock", act) end
  if locking and o.locked then return msg("lock_already", act) end
  if not locking and not o.locked then return msg("unlock_already", act) end
  if locking and o.open then return msg("lock_open", act) end
  if key.loc ~= "player" then return msg("key_not_held", act) end
  if o.key ~= key.id then return msg("key_wrong", act) end
end

V.unlock = {
  check = function(act) return lock_check(act, false) end,
  run = function(act)
    act.noun.locked = false
    return msg("unlock_done", act)
  end,
}
V.lock = {
  check = function(act) return lock_check(act, true) end,
  run = function(act)
    act.noun.locked = true
    return msg("lock_done", act)
  end,
}

V.wear = {
  check = function(act)
    local o = act.noun
    if not o.wearable then return msg("wear_cant", act) end
    if o.worn then return msg("wear_already", act) end
    local note, failed = P.implicit_take(o)
    if note == false then return failed end
    act.note = note
  end,
  run = function(act)
    act.noun.worn = true
    local text = msg("wear_done", act)
    if act.note then text = act.note .. " " .. text end
    return text
  end,
}

V.remove = {
  check = function(act)
    if not act.noun.worn then return msg("remove_not_worn", act) end
  end,
  run = function(act)
    act.noun.worn = nil
    return msg("remove_done", act)
  end,
}

local function switchable(o) return o.switchable or (o.lit ~= nil and o.switchable ~= false) end

-- Light arriving or leaving is told by the turn itself (commands.lua).
V.switch_on = {
  check = function(act)
    if not switchable(act.noun) then return msg("switch_on_cant", act) end
    if act.noun.lit then return msg("switch_on_already", act) end
  end,
  run = function(act)
    act.noun.lit = true
    return msg("switch_on_done", act)
  end,
}

V.switch_off = {
  check = function(act)
    if not switchable(act.noun) then return msg("switch_off_cant", act) end
    if not act.noun.lit then return msg("switch_off_already", act) end
  end,
  run = function(act)
    act.noun.lit = false
    return msg("switch_off_done", act)
  end,
}

-- Going -------------------------------------------------------------------

local function exits_hint(r)
  local dirs = P.exit_links(r)
  if #dirs == 0 then return msg("cant_go") end
  return msg("cant_go_exits", nil, { list = P.list_words(dirs) })
end

-- Where an exit leads: a room id, or nil and the text that stops the player.
local function follow_exit(r, exit, act)
  if type(exit) == "function" then
    local ok, res = pcall(exit, r, act)
    if not ok then error(tostring(res) .. " (in the exit " .. act.dir .. " of room '" .. r.id .. "')", 0) end
    exit = res
    if exit == nil or exit == false then return nil, msg("cant_go") end
    if exit == true then return nil, "" end
  end
  if type(exit) == "string" then
    if P.is_room(exit) then return exit end
    return nil, exit
  end
  if type(exit) == "table" then
    if exit.when ~= nil and not P.call_handler(r, "when of the exit " .. act.dir, exit.when, act) then
      return nil, P.text(exit.msg, r, act) or exits_hint(r)
    end
    local d = exit.door and P.objects[exit.door]
    if d and not d.open then
      if d.locked then return nil, msg("door_locked", { noun = d }) end
      local opened = P.perform({ verb = "open", noun = d, implicit = true })
      if not d.open then return nil, opened end
      act.note = msg("first_opening", { noun = d })
    end
    return exit.to
  end
  return nil, msg("cant_go")
end

local function get_off_note()
  local seat = P.lib.seat and P.objects[P.lib.seat]
  if not seat then return nil end
  P.lib.seat = false
  return msg("exit_done", { noun = seat })
end

V.go = {
  run = function(act)
    local r = P.objects[P.objects.player.loc]
    local exits = P.raw(r).exits
    local exit = type(exits) == "table" and exits[act.dir]
    if exit == nil or exit == false then
      if not P.is_lit(r.id) then return msg("cant_go_dark") end
      return exits_hint(r)
    end
    local to, text = follow_exit(r, exit, act)
    if not to then return text end
    local stop = P.leaving(r.id, to, act)
    if stop == true then return "" end
    if stop then return stop end
    local off = get_off_note()
    text = P.move_player(to, act)
    if act.note then text = act.note .. "\n\n" .. text end
    if off then text = off .. "\n\n" .. text end
    return text
  end,
}

-- Enterable things (chairs, beds, boats) hold the player; the player stays
-- in the room.
local function get_on(act)
  local o = act.noun
  if P.lib.seat == o.id then return msg("enter_already", act) end
  P.lib.seat = o.id
  return msg("enter_done", act)
end

V.enter = {
  run = function(act)
    local o = act.noun
    local r = P.objects[P.objects.player.loc]
    if P.kinds[o.id] == "door" then
      local exits = P.raw(r).exits
      for _, d in ipairs(P.direction_order) do
        local e = type(exits) == "table" and exits[d]
        if type(e) == "table" and e.door == o.id then
          act.dir = d
          return V.go.run(act)
        end
      end
    end
    if o.enter and P.is_room(o.enter) then return P.move_player(o.enter, act) end
    if o.enterable then return get_on(act) end
    return msg("enter_cant", act)
  end,
}

V.sit = { run = function(act)
  if act.noun.enterable then return get_on(act) end
  return msg("sit_cant", act)
end }
V.lie = { run = function(act)
  if act.noun.enterable then return get_on(act) end
  return msg("lie_cant", act)
end }

V.exit = {
  run = function(act)
    if P.lib.seat and (not act.noun or act.noun.id == P.lib.seat) then return get_off_note() end
    if act.noun then return msg("exit_not_in") end
    act.dir = "out"
    return V.go.run(act)
  end,
}

V.stand = { run = function()
  local seat = P.lib.seat and P.objects[P.lib.seat]
  if not seat then return msg("stand_already") end
  P.lib.seat = false
  return msg("stand_done")
end }

-- Links back to look for texts that mention directions.
P.exits_hint = exits_hint
P.direction_link = function(dir) return link(P.direction_names[dir]) end
P.join = join
