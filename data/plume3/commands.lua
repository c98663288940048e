-- plume3 commands: a line split into commands, one command from text to
-- answer (dialogue options, oops, again, orders, the "a TOPIC" shorthand,
-- the parser), light coming and going, and the timers after a turn.
local P = ...
local markup = P.markup
local join = markup.join
local msg = P.msg

-- Splitting a line ---------------------------------------------------------

-- The person a phrase names, when it names exactly one in scope.
local function person_named(words)
  if #words == 0 then return nil end
  local found
  for _, o in ipairs(P.scope()) do
    if P.is_person(o) and P.matches(o, words) then
      if found then return nil end
      found = o
    end
  end
  return found
end

-- "x lamp. n then take key, open box": commands split by full stops, by
-- "then", and by commas, except the comma of an order ("kate, go north",
-- whose further commas give her more orders).
function P.split(text)
  local list = {}
  for sentence in (text .. "."):gmatch("([^%.!?;]*)[%.!?;]") do
    local s = " " .. sentence .. " "
    for part in (s:gsub("%s[Tt][Hh][Ee][Nn]%s", "\0") .. "\0"):gmatch("([^%z]*)%z") do
      local name, rest = part:match("^([^,]+),(.*)$")
      local who = name and person_named(P.words(name))
      if who then
        for order in (rest .. ","):gmatch("([^,]*),") do
          if order:find("%S") then list[#list + 1] = name:match("^%s*(.-)%s*$") .. ", " .. order:match("^%s*(.-)%s*$") end
        end
      else
        for piece in (part .. ","):gmatch("([^,]*),") do
          if piece:find("%S") then list[#list + 1] = piece:match("^%s*(.-)%s*$") end
        end
      end
    end
  end
  return list
end

-- Timers and every-turn rules ------------------------------------------------

local function say(res)
  if type(res) == "string" then P.session.say(res) end
end

local function run_timers()
  for _, id in ipairs(P.timer_order) do
    if P.session.state.finished then return end
    local t, s = P.timers[id], P.lib.timers[id]
    if t.kind == "every" and s and s.active then
      local go = true
      if t.when then go = P.call_handler(t, "when", t.when, t) end
      if go then say(P.call_handler(t, "run", t.run, t)) end
    elseif t.kind == "fuse" and s and s.fresh then
      s.fresh = nil
    elseif t.kind == "fuse" and s and s.left then
      s.left = s.left - 1
      if s.left <= 0 then
        P.lib.timers[id] = nil
        say(P.call_handler(t, "run", t.run, t))
      elseif t.tick then
        say(P.call_handler(t, "tick", t.tick, t))
      end
    end
  end
  for _, reg in ipairs(P.regions_of(P.objects.player.loc)) do
    if P.session.state.finished then return end
    if reg.every ~= nil then say(P.call_handler(reg, "every", reg.every, reg)) end
  end
end

-- One command ----------------------------------------------------------------

-- After an undo, a restore, a restart or an error: no question pending,
-- nothing to correct or repeat, no "it".
function P.forget()
  P.pending = nil
  P.last_failed = nil
  P.last_act = nil
  P.last_noun = nil
end

local function perform_all(act)
  if #act.all == 0 then return msg("nothing_to", nil, { verb = act.verb:gsub("_.*", "") }) end
  local lines = {}
  for _, o in ipairs(act.all) do
    local one = { verb = act.verb, noun = o, second = act.second, all = true }
    lines[#lines + 1] = markup.esc(P.capital(P.name(o))) .. ": " .. P.perform(one)
  end
  return table.concat(lines, "\n")
end

-- Runs an action; light that came or went in the player's room is told.
local function execute(act)
  local room_id = P.objects.player.loc
  local was_lit = P.is_lit(room_id)
  local text
  if act.actor then
    text = P.perform_order(act)
  elseif act.all then
    text = perform_all(act)
  else
    text = P.perform(act)
  end
  if P.objects.player.loc == room_id then
    local lit = P.is_lit(room_id)
    if lit and not was_lit then
      text = join({ text, P.look_text() })
    elseif was_lit and not lit then
      text = join({ text, msg("dark_now") })
    end
  end
  -- "it" is the noun, or what the action found (looking under things).
  local it = act.it or act.noun
  if it and not it.pseudo then P.last_noun = it end
  if not act.actor then P.last_act = act end
  -- A free verb (verb{ ..., free = true }) takes no turn.
  if not act.actor and P.verb_defs[act.verb].free then return text, true, true end
  if not P.session.state.finished then run_timers() end
  return text, true
end

local function slice(words, from, to)
  local list = {}
  for i = from, to or #words do list[#list + 1] = words[i] end
  return list
end
local function rest_of(words, from) return slice(words, from) end

-- "kate, open the door", "tell kate to open the door": the person and the
-- words of the order, or nil.
local ORDER_WORDS = { tell = true, ask = true, order = true, command = true }
local function order_of(command, words)
  local name, rest = command:match("^([^,]+),(.+)$")
  if name then
    local who = person_named(P.words(name))
    if who then return who, P.words(rest) end
  end
  if ORDER_WORDS[words[1]] then
    for j = 3, #words - 1 do
      if words[j] == "to" then
        local who = person_named(slice(words, 2, j - 1))
        if who then return who, rest_of(words, j + 1) end
      end
    end
  end
end

-- The parse of a command's words, or the answer when it is not understood
-- (remembered for oops when a word was unknown).
local function parse(words)
  local r = P.parse_command(words)
  if r.message then
    if r.word_index then P.last_failed = { words = words, index = r.word_index } end
    return nil, r.message
  end
  return r.act
end

function P.play(command)
  local words = P.words(command)
  local raw = P.words(command, true)
  if #raw == 0 then return msg("pardon"), false end
  -- Dialogue options: a number, or the words of one option.
  if P.lib.dialog then
    local n = command:match("^%s*(%d+)%s*$")
    local index = n and tonumber(n) or P.choice_by_words(command)
    if index then
      local text, accepted = P.choose(index)
      if accepted then run_timers() end
      return text, accepted
    end
  elseif #raw == 1 and raw[1]:match("^%d+$") then
    return msg("nothing_to_choose"), false
  end
  -- oops WORD: the unknown word of the last command corrected.
  if raw[1] == "oops" or (raw[1] == "o" and #raw > 1) then
    local failed = P.last_failed
    if not failed or #raw == 1 then return msg("oops_nothing"), false end
    local fixed = {}
    for i, w in ipairs(failed.words) do
      if i == failed.index then
        for _, x in ipairs(rest_of(words, 2)) do fixed[#fixed + 1] = x end
      else
        fixed[#fixed + 1] = w
      end
    end
    P.last_failed = nil
    P.pending = nil
    local act, text = parse(fixed)
    if not act then return text, false end
    return execute(act)
  end
  P.last_failed = nil
  -- again: the last action once more, if its things are still here.
  if #raw == 1 and (raw[1] == "again" or raw[1] == "g") then
    local last = P.last_act
    if not last then return msg("again_nothing"), false end
    for _, key in ipairs({ "noun", "second" }) do
      local o = last[key]
      if o and not o.pseudo and not P.in_scope(o) then return msg("cant_see_now", { noun = o }), false end
    end
    local act = {}
    for k, v in pairs(last) do act[k] = v end
    return execute(act)
  end
  -- Orders.
  local who, order = order_of(command, words)
  if who then
    P.pending = nil
    if #order == 0 then return msg("pardon"), false end
    local act, text = parse(order)
    if not act then return text, false end
    act.actor = who
    return execute(act)
  end
  -- "a TOPIC": ask the person the player is talking to.
  local shorthand = raw[1] == "a" and #raw > 1 and not P.pending
  if shorthand and P.partner() then
    return execute({ verb = "ask", noun = P.partner(), topic = P.topic(words), words = words })
  end
  local act, text = parse(words)
  if not act and shorthand then return msg("ask_nobody"), false end
  if not act then return text, false end
  return execute(act)
end

P.rest_of = rest_of
