-- plume3 conversation: talking to people, asking and telling them about
-- topics (a person's topic table, with conditions and once-only replies,
-- and a default reply), asking them for things, giving and showing,
-- orders ("kate, open the door"), the topics command, and dialogue trees
-- whose options are picked by number or by their words.
local P = ...
local markup = P.markup
local esc, link, join = markup.esc, markup.link, markup.join
local msg = P.msg
local V = P.verb_defs
local is_person = P.is_person

-- Topic tables -----------------------------------------------------------

-- An entry applies to these kinds of question unless it names its own
-- (ask = true, tell = true, ask_for = true, give = true, show = true).
local KINDS = { "ask", "tell", "ask_for", "give", "show" }
local DEFAULT_KINDS = { ask = true, tell = true, ask_for = true, show = true }

local function own_kinds(entry)
  for _, k in ipairs(KINDS) do
    if entry[k] then return true end
  end
  return false
end

local function applies(entry, kind)
  if own_kinds(entry) then return entry[kind] == true end
  return DEFAULT_KINDS[kind] == true
end

local function used_key(who, i) return who.id .. ".topic." .. i end

function P.topic_used(id, i) return P.lib.used[id .. ".topic." .. i] == true end

-- An entry's words and reply: { "words", reply }, or { about = id, reply }.
local function entry_parts(entry)
  if entry.reply ~= nil then return entry[1], entry.reply end
  if entry[2] ~= nil then return entry[1], entry[2] end
  if entry.about ~= nil then return nil, entry[1] end
  return entry[1], nil
end
P.topic_entry_parts = entry_parts

local function entry_words(entry)
  local set = {}
  local words = entry_parts(entry)
  if type(words) == "string" then
    for _, w in ipairs(P.words(words)) do set[w] = true end
  end
  return set
end

local function about(entry, o)
  if not o or entry.about == nil then return false end
  if type(entry.about) == "table" and entry.about.id == nil then
    for _, a in ipairs(entry.about) do
      if P.id_of(a) == o.id then return true end
    end
    return false
  end
  return P.id_of(entry.about) == o.id
end

-- The entries of who's topic table that can be used now.
local function available(who, kind)
  local list = {}
  for i, entry in ipairs(P.raw(who).topics or {}) do
    if type(entry) == "table" and applies(entry, kind) and not (entry.once and P.lib.used[used_key(who, i)]) then
      local ok = true
      if entry.when ~= nil then ok = P.call_handler(who, "when of topic " .. i, entry.when, entry) end
      if ok then list[#list + 1] = { entry = entry, index = i } end
    end
  end
  return list
end

-- The entry that answers a topic: the first (in the table's order, those
-- made for this kind of question first) whose words include every word
-- typed or whose object the words name; failing that, the one sharing the
-- most words with them.
local function find_topic(who, topic, kind)
  -- Entries made for this kind of question come before general ones.
  local list, general = {}, {}
  for _, e in ipairs(available(who, kind)) do
    if own_kinds(e.entry) then list[#list + 1] = e else general[#general + 1] = e end
  end
  for _, e in ipairs(general) do list[#list + 1] = e end
  local typed = topic and topic.words or {}
  for _, e in ipairs(list) do
    if about(e.entry, topic and topic.obj) then return e end
    if #typed > 0 then
      local set, all = entry_words(e.entry), true
      for _, w in ipairs(typed) do
        if not set[w] then all = false break end
      end
      if all then return e end
    end
  end
  local best, best_score = nil, 0
  for _, e in ipairs(list) do
    local set, score = entry_words(e.entry), 0
    for _, w in ipairs(typed) do
      if set[w] then score = score + 1 end
    end
    if score > best_score then best, best_score = e, score end
  end
  return best
end

local function reply(who, e, act)
  if e.entry.once then P.lib.used[used_key(who, e.index)] = true end
  local _, r = entry_parts(e.entry)
  local res = P.call_handler(who, "topic " .. e.index, r, act)
  if res == true then return "" end
  return res or ""
end

-- Who a question without a person goes to: the one the player is talking
-- to, or the only person here.
local function partner()
  local id = P.lib.talking
  local scope = P.scope()
  if id then
    for _, o in ipairs(scope) do if o.id == id then return o end end
  end
  local found
  for _, o in ipairs(scope) do
    if is_person(o) then
      if found then return nil end
      found = o
    end
  end
  return found
end
P.partner = partner

local function person_check(act)
  if not act.noun then
    act.noun = partner()
    if not act.noun then return msg("ask_nobody") end
  end
  if act.noun.id == "player" then return msg("talk_self", act) end
  if not is_person(act.noun) then return msg("ask_thing", act) end
end

local function converse(kind)
  return {
    check = person_check,
    run = function(act)
      local who = act.noun
      P.lib.talking = who.id
      if kind == "ask_for" and act.topic then act.second = act.topic.obj end
      local e = find_topic(who, act.topic, kind)
      if e then return reply(who, e, act) end
      if who.unknown ~= nil then
        local res = P.call_handler(who, "unknown", who.unknown, act)
        if res == true then return "" end
        if res then return res end
      end
      if kind == "ask_for" and not act.second then return msg("ask_default", act) end
      return msg(kind .. "_default", act)
    end,
  }
end
V.ask, V.tell, V.ask_for = converse("ask"), converse("tell"), converse("ask_for")

-- Suggestions: what can be asked and told now, as links. An entry about
-- a thing is suggested once the thing is here (nothing is given away).
local function suggestion(e)
  local entry = e.entry
  if entry.suggest == false or entry.hidden then return nil end
  if entry.about ~= nil and type(entry.about) ~= "table" then
    local o = P.objects[P.id_of(entry.about)]
    if not (o and P.in_scope(o)) then return nil end
    if type(entry.suggest) == "string" then return entry.suggest end
    return P.the(o)
  end
  if type(entry.suggest) == "string" then return entry.suggest end
  local words = entry_parts(entry)
  if type(words) == "string" then return words:match("%S+") end
end

-- Asking goes with every entry that answers it; telling and asking for
-- with the entries made for them only (so nothing is offered twice).
function P.topic_suggestions(who)
  local groups = {}
  for _, g in ipairs({ { "ask", "about" }, { "tell", "about" }, { "ask_for", "for" } }) do
    local kind, prep = g[1], g[2]
    local items, seen = {}, {}
    for _, e in ipairs(available(who, kind)) do
      local s = (kind == "ask" or e.entry[kind]) and suggestion(e)
      if s and not seen[s] then
        seen[s] = true
        local verb = kind == "tell" and "tell" or "ask"
        items[#items + 1] = link(verb .. " " .. P.name(who) .. " " .. prep .. " " .. s, esc(s))
      end
    end
    if #items > 0 then
      local verb = kind == "tell" and "tell" or "ask"
      groups[#groups + 1] = verb .. " " .. P.the(who) .. " " .. prep .. " " .. P.list_words(items, "or")
    end
  end
  if #groups == 0 then return nil end
  return msg("topics", { noun = who }, { list = table.concat(groups, "; or ") })
end

V.topics = {
  free = true,
  run = function()
    local who = partner()
    if not who then return msg("ask_nobody") end
    return P.topic_suggestions(who) or msg("topics_none")
  end,
}

V.talk = {
  check = function(act)
    local o = act.noun
    if o.id == "player" then return msg("talk_self", act) end
    if not is_person(o) then return msg("talk_thing", act) end
  end,
  run = function(act)
    local who = act.noun
    P.lib.talking = who.id
    if who.talk then return P.start_dialog(who.talk, nil, who) end
    local greet = who.greet ~= nil and P.call_handler(who, "greet", who.greet, act) or nil
    if greet == true then greet = nil end
    local topics = P.topic_suggestions(who)
    if not greet and not topics then return msg("talk_nothing", act) end
    return join({ greet or msg("talk_greet", act), topics })
  end,
}

-- Giving and showing ----------------------------------------------------

local function give_check(act)
  if not is_person(act.second) then return msg("give_not_person", act) end
  if act.noun == act.second then return msg("give_self", act) end
  local note, failed = P.implicit_take(act.noun)
  if note == false then return failed end
  act.note = note
end

local function offer(kind)
  return {
    check = give_check,
    run = function(act)
      local who = act.second
      P.lib.talking = who.id
      local e = find_topic(who, { obj = act.noun, words = {} }, kind)
      local text = e and reply(who, e, act) or msg(kind .. "_default", act)
      if act.note then text = act.note .. " " .. text end
      return text
    end,
  }
end
V.give, V.show = offer("give"), offer("show")

-- Orders ---------------------------------------------------------------------

-- An order is an action with an actor: the person's on.order handler, then
-- rules for the verb "order", then a polite refusal.
function P.perform_order(act)
  local who = act.actor
  P.lib.talking = who.id
  if P.handler(who, "on", "order") ~= nil then
    local res = P.call_handler(who, "on.order", P.handler(who, "on", "order"), act)
    if res == true then return "" end
    if res then return res end
  end
  local res = P.run_rules("order", act)
  if res then return res end
  return msg("order_refused", act)
end

-- Dialogue trees -----------------------------------------------------------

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
    if ok then list[#list + 1] = { choice = c, key = key, label = P.text(c[1], c) or "?" } end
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
    lines[#lines + 1] = i .. ". " .. link(tostring(i), esc(entry.label))
  end
  parts[#parts + 1] = table.concat(lines, "\n")
  return join(parts)
end

function P.start_dialog(id, node, who)
  if not P.dialogs[id] then error("no dialog with the id '" .. tostring(id) .. "'", 2) end
  P.lib.dialog = { id = id, node = node or "start", with = who and who.id or nil }
  if who then P.lib.talking = who.id end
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
  if not entry then return msg("choose_number", nil, { n = #list }), false end
  local c = entry.choice
  if c.once then P.lib.used[entry.key] = true end
  local parts = { P.text(c.reply, c) }
  if c.run then
    local res = P.call_handler({ id = P.lib.dialog.id }, "a choice's run", c.run, c)
    if type(res) == "string" then parts[#parts + 1] = res end
  end
  if c.go == false or not P.lib.dialog or P.session.state.finished then
    P.lib.dialog = false
  elseif c.go then
    P.lib.dialog.node = c.go
  end
  if P.lib.dialog then parts[#parts + 1] = show_node() end
  return join(parts), true
end

-- The option whose label the typed words pick out, if any: the whole
-- label, or words found in one label only.
function P.choice_by_words(text)
  local list = P.dialog_choices()
  local labels = {}
  for i, e in ipairs(list) do labels[i] = e.label end
  return P.kit.pick_by_words(labels, text)
end
