-- plume3 parser: words to an action. Verb patterns (literal words, * for
-- the noun, ** for the second noun, *d for a direction), articles dropped,
-- pronouns, ALL, a noun alone examines it, questions for a missing noun
-- and for ambiguous nouns whose answer is the next input.
local P = ...
local markup = P.markup
local esc, link = markup.esc, markup.link

local ARTICLES = { the = true, a = true, an = true, some = true }
local PRONOUNS = { it = true, them = true, him = true, her = true }
local ALL_WORDS = { all = true, everything = true }
local EXCEPT_WORDS = { but = true, except = true }
local PREPOSITIONS = { with = true, to = true, ["in"] = true, into = true, on = true, onto = true,
  at = true, from = true }
local DIRECTIONS = {
  n = "n", north = "n", s = "s", south = "s", e = "e", east = "e", w = "w", west = "w",
  ne = "ne", northeast = "ne", nw = "nw", northwest = "nw", se = "se", southeast = "se",
  sw = "sw", southwest = "sw", u = "u", up = "u", d = "d", down = "d",
  ["in"] = "in", inside = "in", out = "out", outside = "out",
}
P.DIRECTIONS = DIRECTIONS

-- Verbs -------------------------------------------------------------------

P.verb_defs = P.actions or {}
local patterns = {}       -- { verb, tokens, literals, dir, index }
local verb_words = {}     -- words that can begin a command

local function add_pattern(verb_id, spec)
  local text, dir = spec, nil
  if type(spec) == "table" then text, dir = spec[1], spec.dir end
  local tokens, literals = {}, 0
  for w in text:lower():gmatch("%S+") do
    tokens[#tokens + 1] = w
    if w ~= "*" and w ~= "**" and w ~= "*d" then literals = literals + 1 end
  end
  if #tokens == 0 then return end
  if tokens[1] ~= "*" and tokens[1] ~= "**" and tokens[1] ~= "*d" then verb_words[tokens[1]] = true end
  patterns[#patterns + 1] = { verb = verb_id, tokens = tokens, literals = literals, dir = dir, index = #patterns + 1 }
  table.sort(patterns, function(a, b)
    if a.literals ~= b.literals then return a.literals > b.literals end
    return a.index < b.index
  end)
end

function P.add_verb(def)
  local id = def[1]
  local v = P.verb_defs[id]
  if not v then
    v = {}
    P.verb_defs[id] = v
  end
  for k, x in pairs(def) do
    if type(k) == "string" then v[k] = x end
  end
  local any = false
  for i = 2, #def do
    add_pattern(id, def[i])
    any = true
  end
  if not any then add_pattern(id, id .. " *") end
end

local standard = {
  { "look", "look", "l", "look around" },
  { "examine", "examine *", "x *", "look at *", "l at *", "look *", "l *", "inspect *", "read *",
    "check *", "describe *", "study *", "watch *" },
  { "search", "search *", "look in *", "look inside *", "look into *", "l in *", "look on *" },
  { "take", "take *", "get *", "pick up *", "pick * up", "grab *", "carry *", "take * from **",
    "get * from **", "take * out of **", "get * out of **", "remove * from **", "take * off **" },
  { "drop", "drop *", "put down *", "put * down", "discard *" },
  { "put_in", "put * in **", "put * into **", "put * inside **", "insert * in **", "insert * into **",
    "place * in **", "place * into **", "drop * in **", "drop * into **" },
  { "put_on", "put * on **", "put * onto **", "place * on **", "place * onto **", "drop * on **",
    "set * on **" },
  { "open", "open *" },
  { "close", "close *", "shut *" },
  { "unlock", "unlock * with **", "open * with **" },
  { "lock", "lock * with **" },
  { "wear", "wear *", "put on *", "put * on", "don *" },
  { "remove", "take off *", "take * off", "remove *", "doff *" },
  { "switch_on", "switch on *", "turn on *", "switch * on", "turn * on", "light *", "activate *" },
  { "switch_off", "switch off *", "turn off *", "switch * off", "turn * off", "extinguish *",
    "deactivate *", "blow out *", "put out *" },
  { "go", "go *d", "walk *d", "run *d", "head *d", "*d", { "exit", dir = "out" }, { "leave", dir = "out" },
    { "get out", dir = "out" } },
  { "enter", "enter *", "go in *", "go into *", "go through *", "get in *", "get into *", "climb in *",
    "climb into *", "walk through *" },
  { "inventory", "inventory", "i", "inv", "take inventory" },
  { "talk", "talk to *", "talk with *", "talk *", "speak to *", "speak with *", "greet *", "ask *",
    "hello *", "hi *" },
  { "give", "give * to **", "give ** *", "offer * to **", "hand * to **", "feed * to **" },
  { "show", "show * to **", "show ** *" },
  { "wait", "wait", "z" },
}

-- Questions for a missing second noun.
local second_questions = {
  unlock = "With what?", lock = "With what?",
  put_in = "What do you want to put %s in?", put_on = "What do you want to put %s on?",
  give = "Who do you want to give %s to?", show = "Who do you want to show %s to?",
}

function P.define_standard_verbs()
  for _, def in ipairs(standard) do P.add_verb(def) end
end

-- Words -------------------------------------------------------------------

local function words_of(text)
  local list = {}
  for w in text:lower():gsub("[^%w\128-\255]+", " "):gmatch("%S+") do
    if not ARTICLES[w] then list[#list + 1] = w end
  end
  return list
end

local vocab_cache = setmetatable({}, { __mode = "k" })

-- The words an object answers to: its name's and its `words`.
local function vocabulary(o)
  local name, words = P.name(o), o.words
  local key = name .. "\0" .. (type(words) == "table" and table.concat(words, " ") or tostring(words or ""))
  local cached = vocab_cache[o]
  if cached and cached.key == key then return cached.set end
  local set = {}
  for _, w in ipairs(words_of(name)) do set[w] = true end
  if type(words) == "table" then
    for _, entry in ipairs(words) do
      for _, w in ipairs(words_of(entry)) do set[w] = true end
    end
  elseif words then
    for _, w in ipairs(words_of(tostring(words))) do set[w] = true end
  end
  vocab_cache[o] = { key = key, set = set }
  return set
end

local function known_word(w)
  if verb_words[w] or DIRECTIONS[w] or PRONOUNS[w] or ALL_WORDS[w] or EXCEPT_WORDS[w] or PREPOSITIONS[w] then
    return true
  end
  for _, p in ipairs(patterns) do
    for _, t in ipairs(p.tokens) do if t == w then return true end end
  end
  for _, id in ipairs(P.order) do
    if vocabulary(P.objects[id])[w] then return true end
  end
  for _, list in pairs(P.scenery) do
    for _, s in ipairs(list) do if vocabulary(s)[w] then return true end end
  end
  return w:match("^%d+$") ~= nil
end

local function unknown_word_message(words)
  for _, w in ipairs(words) do
    if not known_word(w) then
      return "I don't know the word \"" .. esc(w) .. "\". Type " .. link("help") ..
        " to see the kind of commands I understand."
    end
  end
end

-- Resolving noun phrases ------------------------------------------------

local function in_list(list, o)
  for _, x in ipairs(list) do if x == o then return true end end
  return false
end

local function matches(o, words)
  local v = vocabulary(o)
  for _, w in ipairs(words) do
    if not v[w] then return false end
  end
  return true
end

-- What ALL means for a verb.
local function all_for(verb, scope, second)
  local list = {}
  for _, o in ipairs(scope) do
    local portable = not (o.fixed or o.scenery or o.pseudo or P.kinds[o.id] ~= "obj")
    if verb == "take" then
      local holder = P.objects[o.loc]
      local ok = portable
      if second then
        ok = ok and o.loc == second.id
      else
        ok = ok and not P.held_by_player(o.id) and (o.loc == P.objects.player.loc or (holder and holder.supporter and holder.loc == P.objects.player.loc))
      end
      if ok then list[#list + 1] = o end
    elseif verb == "drop" or verb == "put_in" or verb == "put_on" then
      if o.loc == "player" and o ~= second then list[#list + 1] = o end
    end
  end
  return list
end

local ALL_VERBS = { take = true, drop = true, put_in = true, put_on = true }

-- Returns { obj = o } | { all = list } | { error = text } |
-- { ambiguous = candidates }.
local function resolve(words, verb, scope, second, slot)
  if #words == 0 then return { error = "You need to say what." } end
  if ALL_WORDS[words[1]] then
    if not ALL_VERBS[verb] then return { error = "You can't use \"all\" with that verb." } end
    local list = all_for(verb, scope, second)
    if EXCEPT_WORDS[words[2]] then
      local rest = {}
      for i = 3, #words do rest[#rest + 1] = words[i] end
      local r = resolve(rest, "examine", scope)
      if r.error then return r end
      local keep = {}
      for _, o in ipairs(list) do
        if o ~= r.obj and not (r.ambiguous and in_list(r.ambiguous, o)) then keep[#keep + 1] = o end
      end
      list = keep
    elseif #words > 1 then
      return { error = "I only understood \"all\" there." }
    end
    return { all = list }
  end
  if #words == 1 and PRONOUNS[words[1]] then
    local o = P.last_noun
    if o and in_list(scope, o) then return { obj = o } end
    if o then return { error = "You can't see " .. P.the(o) .. " any more." } end
    return { error = "I'm not sure what \"" .. words[1] .. "\" refers to." }
  end
  local found = {}
  for _, o in ipairs(scope) do
    if matches(o, words) then found[#found + 1] = o end
  end
  if #found == 0 then
    return { error = unknown_word_message(words) or "You can't see any such thing.", unknown = true }
  end
  if #found == 1 then return { obj = found[1] } end
  local phrase = table.concat(words, " ")
  local exact, same_name = {}, true
  for _, o in ipairs(found) do
    if table.concat(words_of(P.name(o)), " ") == phrase then exact[#exact + 1] = o end
    if P.name(o) ~= P.name(found[1]) then same_name = false end
  end
  if #exact == 1 then return { obj = exact[1] } end
  if same_name then return { obj = found[1] } end
  -- Held things for verbs that use them, others for take; for a second
  -- noun, what the verb needs there.
  local prefer = {}
  for _, o in ipairs(found) do
    local held = o.loc == "player"
    local good
    if slot == "second" then
      good = (verb == "put_in" and o.container) or (verb == "put_on" and o.supporter)
        or ((verb == "give" or verb == "show") and P.kinds[o.id] == "npc")
        or ((verb == "unlock" or verb == "lock") and held)
    else
      good = (verb == "take" and not held) or ((verb == "drop" or verb == "wear" or verb == "give"
        or verb == "show" or verb == "put_in" or verb == "put_on") and held)
    end
    if good then prefer[#prefer + 1] = o end
  end
  if #prefer == 1 then return { obj = prefer[1] } end
  return { ambiguous = found }
end

-- Matching patterns -------------------------------------------------------

local SLOTS = { ["*"] = true, ["**"] = true }

local function match_pattern(p, words)
  local results = {}
  local caps = {}
  local function step(wi, pi)
    if pi > #p.tokens then
      if wi > #words then
        results[#results + 1] = { pattern = p, noun = caps["*"], second = caps["**"], dir = caps.dir or p.dir }
      end
      return
    end
    local t = p.tokens[pi]
    if wi > #words then
      -- The input ended early: a question for the missing noun.
      if pi > 1 then
        local missing
        for i = pi, #p.tokens do
          if SLOTS[p.tokens[i]] then missing = missing or p.tokens[i] end
          if p.tokens[i] == "*d" then return end
        end
        if missing then
          results[#results + 1] = { pattern = p, noun = caps["*"], second = caps["**"], missing = missing,
            partial = true, typed = wi - 1 }
        end
      end
      return
    end
    if SLOTS[t] then
      for e = wi, #words do
        caps[t] = { wi, e }
        step(e + 1, pi + 1)
      end
      caps[t] = nil
    elseif t == "*d" then
      local d = DIRECTIONS[words[wi]]
      if d then
        caps.dir = d
        step(wi + 1, pi + 1)
        caps.dir = nil
      end
    elseif words[wi] == t then
      step(wi + 1, pi + 1)
    end
  end
  step(1, 1)
  return results
end

local function span_words(words, span)
  local list = {}
  for i = span[1], span[2] do list[#list + 1] = words[i] end
  return list
end

local function question_for_missing(m, words, act)
  local p = m.pattern
  if m.missing == "**" then
    local q = second_questions[p.verb]
    if q then return (q:gsub("%%s", function() return act.noun and P.the(act.noun) or "it" end)) end
    return "What do you want to do that with?"
  end
  -- The words typed, unless they are an abbreviation such as x.
  local typed = {}
  for i = 1, math.min(m.typed, #words) do typed[#typed + 1] = words[i] end
  if #typed == 0 or #typed[1] < 3 then return "What do you want to " .. p.verb:gsub("_", " ") .. "?" end
  return "What do you want to " .. esc(table.concat(typed, " ")) .. "?"
end

-- Resolves the slots of one match; asks when a slot is missing or
-- ambiguous. Returns { act = ... } or { error = ..., weight = ... } or
-- { message = ... } (a question).
local function resolve_match(m, words, scope, filled)
  filled = filled or {}
  local act = { verb = m.pattern.verb, dir = m.dir, words = words }
  for _, slot in ipairs({ "**", "*" }) do
    -- The second noun first: ALL in the first noun may depend on it.
    local key = slot == "*" and "noun" or "second"
    local span = slot == "*" and m.noun or m.second
    if filled[key] then
      act[key] = filled[key]
    elseif span then
      local r = resolve(span_words(words, span), act.verb, scope, act.second, key)
      if r.error then return { error = r.error, weight = r.unknown and 1 or 2 } end
      if r.ambiguous then
        local names = {}
        for _, o in ipairs(r.ambiguous) do
          local cmd = {}
          for i = 1, span[1] - 1 do cmd[#cmd + 1] = words[i] end
          cmd[#cmd + 1] = P.name(o)
          for i = span[2] + 1, #words do cmd[#cmd + 1] = words[i] end
          names[#names + 1] = link(table.concat(cmd, " "), P.the(o))
        end
        P.pending = { kind = "which", match = m, words = words, slot = key, candidates = r.ambiguous,
          filled = { noun = act.noun, second = act.second } }
        return { message = "Which do you mean: " .. P.list_words(names):gsub(" and ([^,]*)$", " or %1") .. "?",
          weight = 3 }
      end
      if r.all then act.all = r.all else act[key] = r.obj end
    end
  end
  if m.partial then
    local key = m.missing == "*" and "noun" or "second"
    P.pending = { kind = "missing", match = m, words = words, slot = key,
      filled = { noun = act.noun, second = act.second } }
    return { message = question_for_missing(m, words, act), weight = 3 }
  end
  return { act = act }
end

-- An answer to a question: fills the slot, or nil when it is not one.
local function answer_pending(words, scope)
  local pend = P.pending
  P.pending = nil
  if #words == 0 or verb_words[words[1]] or (DIRECTIONS[words[1]] and #words == 1) then return nil end
  if PREPOSITIONS[words[1]] and #words > 1 then
    local rest = {}
    for i = 2, #words do rest[#rest + 1] = words[i] end
    words = rest
  end
  local choice
  if pend.kind == "missing" and pend.slot == "noun" then
    -- "put" then "box": parsed again as "put box", which may ask on.
    local again = {}
    for i = 1, pend.match.typed do again[#again + 1] = pend.words[i] end
    for _, w in ipairs(words) do again[#again + 1] = w end
    local r = P.parse_words(again, scope)
    if r.message and not P.pending then return nil end
    return r
  end
  if pend.kind == "which" then
    local found = {}
    for _, o in ipairs(pend.candidates) do
      if matches(o, words) then found[#found + 1] = o end
    end
    if #found == 0 then return nil end
    if #found > 1 then
      P.pending = pend
      pend.candidates = found
      local names = {}
      for _, o in ipairs(found) do names[#names + 1] = P.the(o) end
      return { message = "Which do you mean: " .. P.list_words(names):gsub(" and ([^,]*)$", " or %1") .. "?" }
    end
    choice = found[1]
  else
    local r = resolve(words, pend.match.pattern.verb, scope, pend.filled.second, pend.slot)
    if r.error or r.ambiguous or r.all then return nil end
    choice = r.obj
  end
  local filled = { noun = pend.filled.noun, second = pend.filled.second }
  filled[pend.slot] = choice
  local m = {}
  for k, v in pairs(pend.match) do m[k] = v end
  m.partial = nil
  if pend.kind == "missing" then
    -- Any other slot still missing is asked next.
    local other = pend.slot == "noun" and "second" or "noun"
    local tokens = m.pattern.tokens
    local needs_other = false
    for _, t in ipairs(tokens) do
      if (other == "second" and t == "**") or (other == "noun" and t == "*") then needs_other = true end
    end
    if needs_other and not filled[other] and not (other == "noun" and m.noun) and not (other == "second" and m.second) then
      m.partial, m.missing = true, other == "noun" and "*" or "**"
    end
  end
  return resolve_match(m, pend.words, scope, filled)
end

-- Input text to { act = ... } or { message = ... }.
function P.parse(text)
  local words = words_of(text)
  local scope = P.scope()
  if #words == 0 then
    P.pending = nil
    return { message = "Say what you want to do. Type " .. link("help") .. " for ideas." }
  end
  if #words == 1 and words[1]:match("^%d+$") and not P.lib.dialog then
    return { message = "There is nothing to choose right now." }
  end
  if P.pending then
    local r = answer_pending(words, scope)
    if r then return r end
  end
  P.pending = nil
  return P.parse_words(words, scope)
end

function P.parse_words(words, scope)
  local full, partial = {}, {}
  for _, p in ipairs(patterns) do
    for _, m in ipairs(match_pattern(p, words)) do
      if m.partial then partial[#partial + 1] = m else full[#full + 1] = m end
    end
  end
  local best
  for _, m in ipairs(full) do
    local r = resolve_match(m, words, scope)
    if r.act or r.message then return r end
    if not best or r.weight > best.weight then best = r end
  end
  -- A noun alone examines it.
  if #full == 0 then
    local r = resolve(words, "examine", scope)
    if r.obj then return { act = { verb = "examine", noun = r.obj, words = words } } end
    if r.ambiguous then
      return resolve_match({ pattern = { verb = "examine", tokens = { "*" } }, noun = { 1, #words } }, words, scope)
    end
  end
  if best then return { message = best.error } end
  table.sort(partial, function(a, b)
    local am, bm = a.missing == "*" and 2 or 1, b.missing == "*" and 2 or 1
    if a.typed ~= b.typed then return a.typed > b.typed end
    if am ~= bm then return am < bm end
    return a.pattern.index < b.pattern.index
  end)
  for _, m in ipairs(partial) do
    local r = resolve_match(m, words, scope)
    if r.act or r.message then return r end
  end
  local unknown = unknown_word_message(words)
  if unknown then return { message = unknown } end
  if not verb_words[words[1]] then
    if #full == 0 and #partial == 0 then
      local r = resolve(words, "examine", scope)
      if r.error and not r.unknown then return { message = r.error } end
    end
    return { message = "I don't know how to \"" .. esc(words[1]) .. "\". Type " .. link("help") ..
      " to see the kind of commands I understand." }
  end
  return { message = "I didn't understand that sentence. Type " .. link("help") .. " for the kind of commands I know." }
end
