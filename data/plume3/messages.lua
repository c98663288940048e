-- plume3 messages: every default reply of the library in one table, which
-- a game overrides message by message:
--   plume.messages.take_done = "You pick up [the noun]."
--   plume.messages.cant_go = function(act) return "Not that way." end
-- In a text, [the noun], [The noun], [a noun], [A noun] (and the same for
-- second and actor), [is] / [are] / [it] / [It] / [s] (agreeing with the
-- noun) and the names of the message's own values ([list], [dir], [n])
-- are replaced; other brackets stay as they are.
local P = ...

local defaults = {
  -- Parser
  pardon = "I beg your pardon?",
  unknown_word = "I don't know the word \"[word]\". Type [help] to see the kind of commands I understand.",
  unknown_verb = "I don't know how to \"[word]\". Type [help] to see the kind of commands I understand.",
  not_understood = "I didn't understand that sentence. Type [help] for the kind of commands I know.",
  cant_see = "You can't see any such thing.",
  cant_see_now = "You can't see [the noun] any more.",
  pronoun_unset = "I'm not sure what \"[word]\" refers to.",
  need_noun = "You need to say what.",
  all_not_allowed = "You can't use \"all\" with that verb.",
  all_only = "I only understood \"all\" there.",
  nothing_to = "There is nothing to [verb].",
  which = "Which do you mean: [list]?",
  what_to = "What do you want to [verb]?",
  what_with = "What do you want to do that with?",
  nothing_to_choose = "There is nothing to choose right now.",
  choose_number = "Choose a number from 1 to [n].",
  oops_nothing = "There is nothing to correct.",
  again_nothing = "There is nothing to repeat.",
  -- Looking
  dark_name = "Darkness",
  dark = "It is pitch dark, and you can't see a thing.",
  dark_now = "It is now pitch dark.",
  you_see_here = "You can see [list] here.",
  on_scenery = "On [the noun] [is_list] [list].",
  in_scenery = "In [the noun] [is_list] [list].",
  exits = "Exits: [list].",
  examine_nothing = "You see nothing special about [the noun].",
  examine_open = "[The noun] [is] open.",
  examine_closed = "[The noun] [is] closed.",
  examine_locked = "[The noun] [is] closed and locked.",
  examine_on = "[The noun] [is] switched on.",
  examine_off = "[The noun] [is] switched off.",
  examine_worn = "You are wearing [it].",
  examine_carrying = "[The noun] [is] carrying [list].",
  examine_parts = "[The noun] [has] [list].",
  see_in = "In [the noun] you can see [list].",
  see_on = "On [the noun] you can see [list].",
  nothing_in = "There is nothing in [the noun].",
  nothing_on = "There is nothing on [the noun].",
  search_nothing = "You find nothing of interest.",
  under_nothing = "You find nothing under [the noun].",
  behind_nothing = "You find nothing behind [the noun].",
  under_found = "Under [the noun] you find [list].",
  behind_found = "Behind [the noun] you find [list].",
  read_nothing = "There is nothing written on [the noun].",
  mode_verbose = "Rooms are now always described in full.",
  mode_brief = "Rooms are now described in full the first time only.",
  mode_superbrief = "Rooms are now never described in full.",
  -- Taking and dropping
  take_done = "Taken.",
  take_self = "You are always self-possessed.",
  take_already = "You already have [the noun].",
  take_person = "[The noun] would not care for that.",
  take_scenery = "That's not something you can take.",
  take_fixed = "[The noun] [is] fixed in place.",
  take_part = "[The noun] [is] part of [the second].",
  take_belongs = "That seems to belong to [the second].",
  take_inside = "You can't take something you are inside.",
  take_not_there = "[The noun] [is] not [where] [the second].",
  first_taking = "(first taking [the noun])",
  drop_done = "Dropped.",
  drop_not_held = "You don't have [the noun].",
  first_taking_off = "(first taking [it] off)",
  put_itself = "You can't put something inside itself.",
  put_not_container = "You can't put things in [the second].",
  put_not_supporter = "There is no room on [the second].",
  put_closed = "[The second] [is] closed.",
  put_wont = "That won't work.",
  put_in_done = "You put [the noun] in [the second].",
  put_on_done = "You put [the noun] on [the second].",
  inventory_empty = "You are carrying nothing.",
  inventory = "You are carrying [list].",
  -- Opening, locking, wearing, switching
  open_cant = "That's not something you can open.",
  open_already = "[It] [is] already open.",
  open_locked = "[The noun] [is] locked.",
  open_done = "You open [the noun].",
  open_revealing = "You open [the noun], revealing [list].",
  close_cant = "That's not something you can close.",
  close_already = "[It] [is] already closed.",
  close_done = "You close [the noun].",
  no_lock = "That doesn't seem to have a lock.",
  lock_already = "[It] [is] already locked.",
  unlock_already = "[It] [is] not locked.",
  lock_open = "You will have to close [it] first.",
  key_not_held = "You aren't holding [the second].",
  key_wrong = "[The second] doesn't fit the lock.",
  unlock_done = "You unlock [the noun] with [the second].",
  lock_done = "You lock [the noun] with [the second].",
  wear_cant = "You can't wear [the noun].",
  wear_already = "You are already wearing [it].",
  wear_done = "You put on [the noun].",
  remove_not_worn = "You are not wearing [the noun].",
  remove_done = "You take off [the noun].",
  switch_on_cant = "That's not something you can switch on.",
  switch_off_cant = "That's not something you can switch off.",
  switch_on_already = "[It] [is] already on.",
  switch_off_already = "[It] [is] already off.",
  switch_on_done = "You switch [the noun] on.",
  switch_off_done = "You switch [the noun] off.",
  -- Moving
  cant_go = "You can't go that way.",
  cant_go_exits = "You can't go that way. You can go [list].",
  cant_go_dark = "You can't see where you are going.",
  door_locked = "[The noun] [is] locked.",
  first_opening = "(first opening [the noun])",
  enter_cant = "That's not something you can enter.",
  enter_done = "You get [in] [the noun].",
  enter_already = "You are already [in] [the noun].",
  exit_done = "You get [out] [the noun].",
  exit_not_in = "You aren't in anything.",
  stand_done = "You stand up.",
  stand_already = "You are already standing.",
  -- People
  talk_self = "Talking to yourself is a bad sign.",
  talk_thing = "You can't talk to [the noun].",
  talk_greet = "You have [the noun]'s attention.",
  talk_nothing = "[The noun] [has] nothing to say.",
  ask_default = "[The noun] shrugs.",
  tell_default = "[The noun] listens, but says nothing.",
  ask_for_default = "[The noun] doesn't give you [the second].",
  ask_nobody = "You aren't talking to anyone.",
  ask_thing = "You can only ask people.",
  topics = "You could [list].",
  topics_none = "You can't think of anything to talk about.",
  order_refused = "[The actor] [has] better things to do.",
  order_nobody = "You can only give orders to people.",
  give_not_person = "You can only do that to somebody.",
  give_self = "That makes no sense.",
  give_default = "[The second] doesn't seem interested in [the noun].",
  show_default = "[The second] isn't impressed.",
  -- Senses and other verbs
  wait = "Time passes.",
  listen = "You hear nothing unexpected.",
  smell = "You smell nothing unexpected.",
  taste = "You taste nothing unexpected.",
  touch = "You feel nothing unexpected.",
  touch_person = "[The noun] might not like that.",
  push = "Nothing obvious happens.",
  push_fixed = "[The noun] won't budge.",
  push_person = "[The noun] might not like that.",
  eat_cant = "That's plainly inedible.",
  eat_done = "You eat [the noun]. Not bad.",
  drink_cant = "There's nothing suitable to drink here.",
  drink_done = "You drink [the noun].",
  sleep = "You aren't feeling especially drowsy.",
  jump = "You jump on the spot, fruitlessly.",
  sing = "Your singing is abominable.",
  think = "What a good idea.",
  yes = "That was a rhetorical question.",
  no = "That was a rhetorical question.",
  attack = "Violence isn't the answer to this one.",
  climb = "Little is to be achieved by that.",
  wake = "The dreadful truth is, this is not a dream.",
  wake_person = "That seems unnecessary.",
  kiss = "Keep your mind on the game.",
  wave = "You wave, feeling foolish.",
  wave_thing = "You wave [the noun], feeling foolish.",
  fill = "There is nothing to fill [it] with here.",
  empty_not_container = "[The noun] can't be emptied.",
  empty_nothing = "[The noun] [is] already empty.",
  empty_done = "You empty [the noun].",
  tie = "You would achieve nothing by this.",
  cut = "Cutting [that] up would achieve little.",
  dig = "Digging would achieve nothing here.",
  burn = "This dangerous act would achieve little.",
  sit_cant = "That's not something you can sit on.",
  lie_cant = "That's not something you can lie on.",
  not_held = "You aren't holding [the noun].",
  score = "You have scored [score] in [turns].",
}

local overrides = {}
local messages = setmetatable({}, {
  __index = function(_, key) return overrides[key] or defaults[key] end,
  __newindex = function(_, key, value)
    if defaults[key] == nil then error("there is no library message called '" .. tostring(key) .. "'", 2) end
    if value ~= nil and type(value) ~= "string" and type(value) ~= "function" then
      error("the message '" .. key .. "' must be a text or a function", 2)
    end
    overrides[key] = value
  end,
})
P.messages = messages
P.message_defaults = defaults

-- Word agreement: "1 turn", "3 turns".
P.count = P.kit.count

local function object_word(o, form)
  if not o then return nil end
  if form == "the" then return P.the(o) end
  if form == "The" then return P.The(o) end
  if form == "a" then return P.a(o) end
  if form == "A" then return P.capital(P.a(o)) end
end

-- The text of a message, with its values put in.
function P.msg(key, act, values)
  local m = messages[key]
  if m == nil then error("no library message '" .. tostring(key) .. "'", 2) end
  return P.msg_text(m, act, values)
end

-- A message's text (a string with [...] or a function(act, values)).
function P.msg_text(m, act, values)
  if type(m) == "function" then
    return P.text(m, act or {}, values or {}) or ""
  end
  act = act or {}
  values = values or {}
  local noun = act.noun
  local plural = noun and noun.plural
  return (m:gsub("%[([%w_ ]+)%]", function(inner)
    local form, role = inner:match("^(%a+) (%a+)$")
    if form then
      local o = (role == "noun" or role == "second" or role == "actor") and act[role]
      local text = object_word(o, form)
      if text then return text end
      return nil
    end
    local v = values[inner]
    if v ~= nil then return tostring(v) end
    if inner == "is" then return plural and "are" or "is" end
    if inner == "has" then return plural and "have" or "has" end
    if inner == "it" then return plural and "them" or "it" end
    if inner == "It" then return plural and "They" or "It" end
    if inner == "that" then return plural and "those" or "that" end
    if inner == "s" then return plural and "" or "s" end
    if inner == "help" then return P.markup.link("help") end
    if inner == "in" then return noun and noun.supporter and "on" or "in" end
    if inner == "out" then return noun and noun.supporter and "off" or "out of" end
  end))
end
