-- plume3 actions: the handler order (room, noun, second noun, rules,
-- library check, library action, after), the standard verbs, dialogues and
-- timers, and one command from text to answer.
local P = ...
local markup = P.markup
local esc, link, tag, join = markup.esc, markup.link, markup.tag, markup.join
local traceback = debug.traceback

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

local function rule_applies(r, act)
  local v = r.verb or r[1]
  local match = v == "*" or v == act.verb
  if type(v) == "table" then
    match = false
    for _, x in ipairs(v) do if x == act.verb then match = true end end
  end
  if not match then return false end
  if r.when == nil then return true end
  local ok, res = pcall(r.when, act)
  if not ok then error(tostring(res) .. " (in the when of the rule at " .. r.where .. ")", 0) end
  return res
end

local function before_handlers(act)
  local room = P.objects[P.objects.player.loc]
  for _, who in ipairs({ room, act.noun or false, act.second or false }) do
    if who and type(who.on) == "table" and who.on[act.verb] ~= nil then
      local res = P.call_handler(who, "on." .. act.verb, who.on[act.verb], act)
      if res == true then return "" end
      if res then return res end
    end
  end
  for _, r in ipairs(P.rules) do
    if rule_applies(r, act) then
      local res = P.call_handler({ id = "rule at " .. r.where }, "rule", r.run, act)
      if res == true then return "" end
      if res then return res end
    end
  end
end

local function after_handlers(act, report)
  local room = P.objects[P.objects.player.loc]
  for _, who in ipairs({ room, act.noun or false, act.second or false }) do
    if who and type(who.after) == "table" and who.after[act.verb] ~= nil then
      local res = P.call_handler(who, "after." .. act.verb, who.after[act.verb], act)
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
  if v.run then report = v.run(act) else report = P.text(v.default, act) or "Nothing happens." end
  return after_handlers(act, report or "")
end

-- Takes the object first when an action needs it held. Returns nil when it
-- is held (with the note to show), or the text of the failed take.
function P.implicit_take(o)
  if o.loc == "player" then return nil end
  local text = P.perform({ verb = "take", noun = o, implicit = true })
  if o.loc ~= "player" then return false, text end
  return "(first taking " .. P.the(o) .. ")"
end

-- Standard verbs ----------------------------------------------------------

local V = {}
P.actions = V

local function is_person(o) return P.kinds[o.id] == "npc" end

V.look = { run = function() return P.look_text() end }

V.examine = {
  run = function(act)
    local o = act.noun
    if o.id == "player" then return P.text(o.desc, o) end
    local parts = { P.text(o.desc, o, act) or ("You see nothing special about " .. P.the(o) .. ".") }
    if o.pseudo then return parts[1] end
    if o.openable and (o.container or P.kinds[o.id] == "door") then
      parts[#parts + 1] = P.capital(P.the(o)) .. " is " .. (o.open and "open" or "closed") ..
        (o.locked and " and locked" or "") .. "."
    end
    if o.lit ~= nil and o.switchable ~= false then
      parts[#parts + 1] = P.capital(P.the(o)) .. " is " .. (o.lit and "switched on" or "switched off") .. "."
    end
    if o.worn then parts[#parts + 1] = "You are wearing it." end
    if is_person(o) then
      local held = {}
      for _, c in ipairs(P.contents(o.id)) do held[#held + 1] = P.listed(c) end
      if #held > 0 then parts[#parts + 1] = P.The(o) .. " is carrying " .. P.list_words(held) .. "." end
    end
    if P.shows_contents(o) and (o.container or o.supporter) then
      local inner = {}
      for _, c in ipairs(P.contents(o.id)) do inner[#inner + 1] = P.listed(c) end
      if #inner > 0 then
        parts[#parts + 1] = (o.supporter and "On " or "In ") .. P.the(o) .. " you can see " .. P.list_words(inner) .. "."
      end
    end
    return table.concat(parts, " ")
  end,
}

V.search = {
  check = function(act)
    local o = act.noun
    if o.container and not P.is_open_container(o) then return P.The(o) .. " is closed." end
  end,
  run = function(act)
    local o = act.noun
    if not (o.container or o.supporter or is_person(act.noun)) then return "You find nothing of interest." end
    local inner = {}
    for _, c in ipairs(P.contents(o.id)) do inner[#inner + 1] = P.listed(c) end
    if #inner == 0 then return "There is nothing " .. (o.supporter and "on " or "in ") .. P.the(o) .. "." end
    return (o.supporter and "On " or "In ") .. P.the(o) .. " you can see " .. P.list_words(inner) .. "."
  end,
}

V.take = {
  check = function(act)
    local o = act.noun
    if o.id == "player" then return "You are always self-possessed." end
    if o.loc == "player" then return "You already have " .. P.the(o) .. "." end
    if is_person(o) then return P.The(o) .. " would not care for that." end
    if o.pseudo or o.scenery then return "That's not something you can take." end
    if o.fixed or P.kinds[o.id] == "door" then return P.The(o) .. " is fixed in place." end
    local holder = P.objects[o.loc]
    if holder and is_person(holder) then return "That seems to belong to " .. P.the(holder) .. "." end
    if P.inside(P.objects.player, o) then return "You can't take something you are inside." end
  end,
  run = function(act)
    act.noun.loc = "player"
    act.noun.moved = true
    return "Taken."
  end,
}

V.drop = {
  check = function(act)
    if act.noun.loc ~= "player" then return "You don't have " .. P.the(act.noun) .. "." end
  end,
  run = function(act)
    local o = act.noun
    local note = o.worn and "(first taking it off) " or ""
    o.worn = nil
    o.loc = P.objects.player.loc
    o.moved = true
    return note .. "Dropped."
  end,
}

local function put_check(act, into)
  local o, target = act.noun, act.second
  if o == target or P.inside(target, o) then return "You can't put something inside itself." end
  if into and not target.container then return "You can't put things in " .. P.the(target) .. "." end
  if not into and not target.supporter then return "There is no room on " .. P.the(target) .. "." end
  if into and not P.is_open_container(target) then return P.The(target) .. " is closed." end
  if o.id == "player" or is_person(o) then return "That won't work." end
  local note, failed = P.implicit_take(o)
  if note == false then return failed end
  act.note = note
end

local function put_run(act, into)
  act.noun.loc = act.second.id
  act.noun.worn = nil
  act.noun.moved = true
  local text = "You put " .. P.the(act.noun) .. (into and " in " or " on ") .. P.the(act.second) .. "."
  if act.note then text = act.note .. " " .. text end
  return text
end

V.put_in = { check = function(act) return put_check(act, true) end, run = function(act) return put_run(act, true) end }
V.put_on = { check = function(act) return put_check(act, false) end, run = function(act) return put_run(act, false) end }

local function openable(o) return o.openable and (o.container or P.kinds[o.id] == "door") end

V.open = {
  check = function(act)
    local o = act.noun
    if not openable(o) then return "That's not something you can open." end
    if o.open then return "It's already open." end
    if o.locked then return P.The(o) .. " is locked." end
  end,
  run = function(act)
    local o = act.noun
    o.open = true
    local text = "You open " .. P.the(o) .. "."
    if o.container and not o.transparent then
      local inner = {}
      for _, c in ipairs(P.contents(o.id)) do inner[#inner + 1] = P.listed(c) end
      if #inner > 0 then text = "You open " .. P.the(o) .. ", revealing " .. P.list_words(inner) .. "." end
    end
    return text
  end,
}

V.close = {
  check = function(act)
    local o = act.noun
    if not openable(o) then return "That's not something you can close." end
    if not o.open then return "It's already closed." end
  end,
  run = function(act)
    act.noun.open = false
    return "You close " .. P.the(act.noun) .. "."
  end,
}

local function lock_check(act, locking)
  local o, key = act.noun, act.second
  if o.key == nil and not o.locked then return "That doesn't seem to have a lock." end
  if locking and o.locked then return "It's already locked." end
  if not locking and not o.locked then return "It isn't locked." end
  if locking and o.open then return "You will have to close it first." end
  if key.loc ~= "player" then return "You aren't holding " .. P.the(key) .. "." end
  if o.key ~= key.id then return P.The(key) .. " doesn't fit the lock." end
end

V.unlock = {
  check = function(act) return lock_check(act, false) end,
  run = function(act)
    act.noun.locked = false
    return "You unlock " .. P.the(act.noun) .. " with " .. P.the(act.second) .. "."
  end,
}
V.lock = {
  check = function(act) return lock_check(act, true) end,
  run = function(act)
    act.noun.locked = true
    return "You lock " .. P.the(act.noun) .. " with " .. P.the(act.second) .. "."
  end,
}

V.wear = {
  check = function(act)
    local o = act.noun
    if not o.wearable then return "You can't wear " .. P.the(o) .. "." end
    if o.worn then return "You are already wearing it." end
    local note, failed = P.implicit_take(o)
    if note == false then return failed end
    act.note = note
  end,
  run = function(act)
    act.noun.worn = true
    local text = "You put on " .. P.the(act.noun) .. "."
    if act.note then text = act.note .. " " .. text end
    return text
  end,
}

V.remove = {
  check = function(act)
    if not act.noun.worn then return "You are not wearing " .. P.the(act.noun) .. "." end
  end,
  run = function(act)
    act.noun.worn = nil
    return "You take off " .. P.the(act.noun) .. "."
  end,
}

local function switchable(o) return o.switchable or (o.lit ~= nil and o.switchable ~= false) end

V.switch_on = {
  check = function(act)
    if not switchable(act.noun) then return "That's not something you can switch on." end
    if act.noun.lit then return "It's already on." end
  end,
  run = function(act)
    local room_id = P.objects.player.loc
    local was_lit = P.is_lit(room_id)
    act.noun.lit = true
    local text = "You switch " .. P.the(act.noun) .. " on."
    if not was_lit and P.is_lit(room_id) then text = join({ text, P.look_text() }) end
    return text
  end,
}

V.switch_off = {
  check = function(act)
    if not switchable(act.noun) then return "That's not something you can switch off." end
    if not act.noun.lit then return "It's already off." end
  end,
  run = function(act)
    local room_id = P.objects.player.loc
    local was_lit = P.is_lit(room_id)
    act.noun.lit = false
    local text = "You switch " .. P.the(act.noun) .. " off."
    if was_lit and not P.is_lit(room_id) then text = text .. " It is now pitch dark." end
    return text
  end,
}

local function exits_hint(r)
  local dirs = {}
  for _, d in ipairs(P.direction_order) do
    local e = type(r.exits) == "table" and r.exits[d]
    if e and (P.exit_target(e) or type(e) == "function") and not (type(e) == "table" and e.hidden) then
      dirs[#dirs + 1] = link(P.direction_names[d])
    end
  end
  if #dirs == 0 then return "You can't go that way." end
  return "You can't go that way. You can go " .. P.list_words(dirs) .. "."
end

-- Where an exit leads: a room id, or nil and the text that stops the player.
local function follow_exit(r, exit, act)
  if type(exit) == "function" then
    local ok, res = pcall(exit, r, act)
    if not ok then error(tostring(res) .. " (in the exit " .. act.dir .. " of room '" .. r.id .. "')", 0) end
    exit = res
    if exit == nil or exit == false then return nil, "You can't go that way." end
    if exit == true then return nil, "" end
  end
  if type(exit) == "string" then
    if P.is_room(exit) then return exit end
    return nil, exit
  end
  if type(exit) == "table" then
    if exit.when and not exit.when(r, act) then return nil, P.text(exit.msg, r) or "You can't go that way." end
    local d = exit.door and P.objects[exit.door]
    if d and not d.open then
      if d.locked then return nil, P.The(d) .. " is locked." end
      local opened = P.perform({ verb = "open", noun = d, implicit = true })
      if not d.open then return nil, opened end
      act.note = "(first opening " .. P.the(d) .. ")"
    end
    return exit.to
  end
  return nil, "You can't go that way."
end

V.go = {
  run = function(act)
    local r = P.objects[P.objects.player.loc]
    local exit = type(r.exits) == "table" and r.exits[act.dir]
    if exit == nil or exit == false then
      if not P.is_lit(r.id) then return "You can't see where you are going." end
      return exits_hint(r)
    end
    local to, msg = follow_exit(r, exit, act)
    if not to then return msg end
    if type(r.on) == "table" and r.on.leave ~= nil then
      local res = P.call_handler(r, "on.leave", r.on.leave, act)
      if res == true then return "" end
      if res then return res end
    end
    local text = P.move_player(to, act)
    if act.note then text = act.note .. "\n\n" .. text end
    return text
  end,
}

V.enter = {
  run = function(act)
    local o = act.noun
    local r = P.objects[P.objects.player.loc]
    if P.kinds[o.id] == "door" then
      for _, d in ipairs(P.direction_order) do
        local e = type(r.exits) == "table" and r.exits[d]
        if type(e) == "table" and e.door == o.id then
          act.dir = d
          return V.go.run(act)
        end
      end
    end
    if o.enter and P.is_room(o.enter) then return P.move_player(o.enter, act) end
    return "That's not something you can enter."
  end,
}

V.inventory = {
  run = function()
    local items = {}
    for _, o in ipairs(P.contents("player")) do items[#items + 1] = P.listed(o) end
    if #items == 0 then return "You are carrying nothing." end
    return "You are carrying " .. P.list_words(items) .. "."
  end,
}

V.talk = {
  check = function(act)
    local o = act.noun
    if o.id == "player" then return "Talking to yourself is a bad sign." end
    if not is_person(o) then return "You can't talk to " .. P.the(o) .. "." end
    if not o.talk then return P.The(o) .. " doesn't want to talk." end
  end,
  run = function(act) return P.start_dialog(act.noun.talk, nil, act.noun) end,
}

local function give_check(act)
  if not is_person(act.second) then return "You can only do that to somebody." end
  if act.noun == act.second then return "That makes no sense." end
  local note, failed = P.implicit_take(act.noun)
  if note == false then return failed end
  act.note = note
end

V.give = {
  check = give_check,
  run = function(act) return P.The(act.second) .. " doesn't seem interested in " .. P.the(act.noun) .. "." end,
}
V.show = {
  check = give_check,
  run = function(act) return P.The(act.second) .. " isn't impressed." end,
}

V.wait = { run = function() return "Time passes." end }

-- Dialogues ---------------------------------------------------------------

local function available_choices(d, node_id)
  local node = d.nodes[node_id]
  local list = {}
  for i, c in ipairs(node.choices or {}) do
    local key = d.id .. "." .. node_id .. "." .. i
    local ok = not (c.once and P.lib.used[key])
    if ok and c.when then
      local good, res = pcall(c.when, c)
      if not good then error(tostring(res) .. " (in a when of dialog '" .. d.id .. "')", 0) end
      ok = res
    end
    if ok then list[#list + 1] = { choice = c, key = key } end
  end
  return list
end

local function show_node()
  local state = P.lib.dialog
  local d = P.dialogs[state.id]
  local node = d.nodes[state.node]
  local parts = {}
  if node.run then
    local res = P.call_handler({ id = state.id }, "run of node " .. state.node, node.run, state)
    if type(res) == "string" then parts[#parts + 1] = res end
  end
  parts[#parts + 1] = P.text(node.text, node)
  local list = available_choices(d, state.node)
  if #list == 0 then
    P.lib.dialog = false
    return join(parts)
  end
  local lines = {}
  for i, entry in ipairs(list) do
    lines[#lines + 1] = i .. ". " .. link(tostring(i), esc(P.text(entry.choice[1], entry.choice)))
  end
  parts[#parts + 1] = table.concat(lines, "\n")
  return join(parts)
end

function P.start_dialog(id, node, who)
  if not P.dialogs[id] then error("no dialog with the id '" .. tostring(id) .. "'", 2) end
  P.lib.dialog = { id = id, node = node or "start", with = who and who.id or nil }
  return show_node()
end

function P.dialog_choices()
  local state = P.lib.dialog
  if not state then return {} end
  return available_choices(P.dialogs[state.id], state.node)
end

function P.choose(n)
  local list = P.dialog_choices()
  local entry = list[n]
  if not entry then
    return "Choose a number from 1 to " .. #list .. ".", false
  end
  local c = entry.choice
  if c.once then P.lib.used[entry.key] = true end
  local parts = { P.text(c.reply, c) }
  if c.run then
    local res = P.call_handler({ id = P.lib.dialog.id }, "a choice's run", c.run, c)
    if type(res) == "string" then parts[#parts + 1] = res end
  end
  if c.go == false or not P.lib.dialog then
    P.lib.dialog = false
  elseif c.go then
    P.lib.dialog.node = c.go
  end
  if P.lib.dialog then parts[#parts + 1] = show_node() end
  return join(parts), true
end

-- Timers ------------------------------------------------------------------

local function run_timers()
  for _, id in ipairs(P.timer_order) do
    if P.session.state.finished then return end
    local t, s = P.timers[id], P.lib.timers[id]
    if t.kind == "every" and s and s.active then
      local go = true
      if t.when then go = P.call_handler(t, "when", t.when, t) end
      if go then
        local res = P.call_handler(t, "run", t.run, t)
        if type(res) == "string" then P.session.say(res) end
      end
    elseif t.kind == "fuse" and s and s.fresh then
      s.fresh = nil
    elseif t.kind == "fuse" and s and s.left then
      s.left = s.left - 1
      if s.left <= 0 then
        P.lib.timers[id] = nil
        local res = P.call_handler(t, "run", t.run, t)
        if type(res) == "string" then P.session.say(res) end
      elseif t.tick then
        local res = P.call_handler(t, "tick", t.tick, t)
        if type(res) == "string" then P.session.say(res) end
      end
    end
  end
end

-- One command -------------------------------------------------------------

local function perform_all(act)
  if #act.all == 0 then
    return "There is nothing to " .. act.verb:gsub("_.*", "") .. "."
  end
  local lines = {}
  for _, o in ipairs(act.all) do
    local one = { verb = act.verb, noun = o, second = act.second, all = true }
    lines[#lines + 1] = esc(P.capital(P.name(o))) .. ": " .. P.perform(one)
  end
  return table.concat(lines, "\n")
end

function P.play(command)
  local n = command:match("^%s*(%d+)%s*$")
  if n and P.lib.dialog then
    local text, accepted = P.choose(tonumber(n))
    if accepted then run_timers() end
    return text, accepted
  end
  local result = P.parse(command)
  if result.message then return result.message, false end
  local act = result.act
  local text
  if act.all then text = perform_all(act) else text = P.perform(act) end
  if act.noun and not act.noun.pseudo then P.last_noun = act.noun end
  -- A free verb (verb{ ..., free = true }) takes no turn.
  if P.verb_defs[act.verb].free then return text, true, true end
  if not P.session.state.finished then run_timers() end
  return text, true
end
