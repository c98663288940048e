-- plume3 verbs that mostly answer: senses, pushing and pulling, eating and
-- drinking, and the verbs a player tries on anything (jump, sing, attack).
-- Each one's default reply is a library message; games give them meaning
-- with on.<verb> handlers and rules.
local P = ...
local msg = P.msg
local V = P.verb_defs
local is_person = P.is_person

local function immovable(o)
  return o.fixed or o.scenery or o.pseudo or o.part_of or P.kinds[o.id] == "door" or P.kinds[o.id] == "backdrop"
end

-- Verbs whose reply is one message, whatever the noun.
for _, name in ipairs({ "wait", "sleep", "jump", "sing", "think", "yes", "no", "attack", "climb", "kiss",
  "tie", "cut", "dig", "burn", "fill", "listen", "smell", "taste" }) do
  V[name] = { run = function(act) return msg(name, act) end }
end

V.touch = { run = function(act)
  if act.noun and is_person(act.noun) then return msg("touch_person", act) end
  return msg("touch", act)
end }

V.wake = { run = function(act)
  if act.noun and is_person(act.noun) then return msg("wake_person", act) end
  return msg("wake", act)
end }

V.wave = { run = function(act)
  if act.noun and not is_person(act.noun) then return msg("wave_thing", act) end
  return msg("wave", act)
end }

local function shove(act)
  local o = act.noun
  if is_person(o) then return msg("push_person", act) end
  if immovable(o) then return msg("push_fixed", act) end
  return msg("push", act)
end
V.push, V.pull, V.turn, V.move = { run = shove }, { run = shove }, { run = shove }, { run = shove }

V.eat = {
  check = function(act)
    if not act.noun.edible then return msg("eat_cant", act) end
    local note, failed = P.implicit_take(act.noun)
    if note == false then return failed end
    act.note = note
  end,
  run = function(act)
    act.noun.loc = nil
    local text = msg("eat_done", act)
    if act.note then text = act.note .. " " .. text end
    return text
  end,
}

V.drink = {
  check = function(act)
    if not act.noun.drinkable then return msg("drink_cant", act) end
  end,
  run = function(act)
    if not immovable(act.noun) then act.noun.loc = nil end
    return msg("drink_done", act)
  end,
}

V.empty = {
  check = function(act)
    local o = act.noun
    if not o.container then return msg("empty_not_container", act) end
    if not P.is_open_container(o) then return msg("examine_closed", act) end
    if #P.visible_contents(o.id) == 0 then return msg("empty_nothing", act) end
  end,
  run = function(act)
    local o = act.noun
    local to = P.objects.player.loc
    for _, c in ipairs(P.visible_contents(o.id)) do
      c.loc = to
      c.moved = true
    end
    return msg("empty_done", act)
  end,
}
