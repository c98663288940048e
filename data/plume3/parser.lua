-- plume3 parser: words to an action. Articles dropped, the vocabulary of
-- objects, noun phrases resolved in scope (pronouns, ALL, ambiguity),
-- patterns matched, and questions for a missing or ambiguous noun whose
-- answer is the next input.
local P = ...
local markup = P.markup
local esc, link = markup.esc, markup.link

local ARTICLES = { the = true, a = true, an = true, some = true }
local PRONOUNS = { it = true, them = true, him = true, her = true }
local ALL_WORDS = { all = true, everything = true }
local EXCEPT_WORDS = { but = true, except = true }
local PREPOSITIONS = { with = true, to = true, ["in"] = true, into = true, on = true, onto = true,
  at = true, from = true, about = true, ["for"] = true, under = true, behind = true }
local DIRECTIONS = P.DIRECTIONS
local SLOT = P.SLOT

-- Words -------------------------------------------------------------------

-- The words of a text in lower case; articles dropped unless keep.
function P.words(text, keep)
  local list = {}
  for w in text:lower():gsub("[^%w\128-\255']+", " "):gsub("'", ""):gmatch("%S+") do
    if keep or not ARTICLES[w] then list[#list + 1] = w end
  end
  return list
end
local words_of = P.words

local vocab_cache = setmetatable({}, { __mode = "k" })

-- The words an object answers to: its name's and its `words`.
local function vocabulary(o)
  local raw = P.raw(o)
  local name, words = P.name(o), raw.words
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
P.vocabulary = vocabulary

-- Every word of every object, made again after a name or words change.
local all_words
function P.vocabulary_changed() all_words = nil end

local function object_words()
  if not all_words then
    all_words = {}
    for _, p in ipairs(P.patterns) do
      for _, t in ipairs(p.tokens) do all_words[t] = true end
    end
    for _, id in ipairs(P.order) do
      for x in pairs(vocabulary(P.objects[id])) do all_words[x] = true end
    end
    for _, list in pairs(P.scenery) do
      for _, s in ipairs(list) do
        for x in pairs(vocabulary(s)) do all_words[x] = true end
      end
    end
  end
  return all_words
end

local function known_word(w)
  if P.verb_words[w] or DIRECTIONS[w] or PRONOUNS[w] or ALL_WORDS[w] or EXCEPT_WORDS[w] or PREPOSITIONS[w] then
    return true
  end
  return object_words()[w] or w:match("^%d+$") ~= nil
end

-- The words the parser understands (verbs, directions, the words of
-- things and of the game's patterns), sorted: the front end completes
-- typed words from them (@words).
function P.dictionary()
  local set = {}
  for _, t in ipairs({ P.verb_words, DIRECTIONS, object_words() }) do
    for w in pairs(t) do
      if type(w) == "string" and not SLOT[w] and not w:match("^%d+$") then set[w] = true end
    end
  end
  local list = {}
  for w in pairs(set) do list[#list + 1] = w end
  table.sort(list)
  return list
end

-- The first word nobody knows, with its place, or nil.
local function unknown_word(words, from, to)
  for i = from or 1, to or #words do
    if not known_word(words[i]) then return words[i], i end
  end
end

local function unknown_result(w, i)
  return { error = P.msg("unknown_word", nil, { word = esc(w) }), unknown = true, word_index = i }
end

-- Resolving noun phrases ------------------------------------------------

local function in_list(list, o)
  for _, x in ipairs(list) do if x == o then return true end end
  return false
end

function P.matches(o, words)
  local v = vocabulary(o)
  for _, w in ipairs(words) do
    if not v[w] then return false end
  end
  return true
end
local matches = P.matches

local function portable(o)
  return not (o.fixed or o.scenery or o.pseudo or o.part_of or P.kinds[o.id] ~= "obj")
end

-- What ALL means for a verb.
local function all_for(verb, scope, second)
  local list = {}
  local here = P.objects.player.loc
  for _, o in ipairs(scope) do
    if verb == "take" then
      local holder = P.objects[o.loc]
      local ok = portable(o)
      if second then
        ok = ok and o.loc == second.id
      else
        ok = ok and not P.held_by_player(o.id) and (o.loc == here or (holder and holder.supporter and holder.loc == here))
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
-- { ambiguous = candidates }. `first` is the place of words[1] in the
-- command, for naming an unknown word.
local function resolve(words, verb, scope, second, slot, first)
  if #words == 0 then return { error = P.msg("need_noun") } end
  if ALL_WORDS[words[1]] then
    if not ALL_VERBS[verb] then return { error = P.msg("all_not_allowed") } end
    local list = all_for(verb, scope, second)
    if EXCEPT_WORDS[words[2]] then
      local rest = {}
      for i = 3, #words do rest[#rest + 1] = words[i] end
      local r = resolve(rest, "examine", scope, nil, nil, first and first + 2)
      if r.error then return r end
      local keep = {}
      for _, o in ipairs(list) do
        if o ~= r.obj and not (r.ambiguous and in_list(r.ambiguous, o)) then keep[#keep + 1] = o end
      end
      list = keep
    elseif #words > 1 then
      return { error = P.msg("all_only") }
    end
    return { all = list }
  end
  if #words == 1 and PRONOUNS[words[1]] then
    local o = P.last_noun
    if o and in_list(scope, o) then return { obj = o } end
    if o then return { error = P.msg("cant_see_now", { noun = o }) } end
    return { error = P.msg("pronoun_unset", nil, { word = words[1] }) }
  end
  local found = {}
  for _, o in ipairs(scope) do
    if matches(o, words) then found[#found + 1] = o end
  end
  if #found == 0 then
    local w, i = unknown_word(words)
    if w then return unknown_result(w, (first or 1) + i - 1) end
    return { error = P.msg("cant_see"), unknown = true }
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
        or ((verb == "give" or verb == "show") and P.is_person(o))
        or ((verb == "unlock" or verb == "lock") and held)
    else
      good = (verb == "take" and not held and portable(o))
        or ((verb == "switch_on" or verb == "switch_off") and o.lit ~= nil)
        or ((verb == "drop" or verb == "wear" or verb == "give"
        or verb == "show" or verb == "put_in" or verb == "put_on" or verb == "eat") and held)
        or ((verb == "talk" or verb == "ask" or verb == "tell" or verb == "ask_for") and P.is_person(o))
    end
    if good then prefer[#prefer + 1] = o end
  end
  if #prefer == 1 then return { obj = prefer[1] } end
  return { ambiguous = found }
end
P.resolve = resolve

-- A topic: the words as typed, and the one object they name (in scope
-- first, then anywhere in the world), if any.
function P.topic(words)
  local topic = { words = words, text = table.concat(words, " ") }
  if #words == 0 then return topic end
  local function one(list)
    local found
    for _, o in ipairs(list) do
      if matches(o, words) then
        if found and found ~= o then return nil, true end
        found = o
      end
    end
    return found
  end
  local o, many = one(P.scope())
  if not o and not many then
    local all = {}
    for _, id in ipairs(P.order) do all[#all + 1] = P.objects[id] end
    o = one(all)
  end
  topic.obj = o
  return topic
end

-- Matching patterns -------------------------------------------------------

local SPANS = { ["*"] = true, ["**"] = true, ["*t"] = true }

local function step(p, words, wi, pi, caps, results)
  local tokens = p.tokens
  if pi > #tokens then
    if wi > #words then
      results[#results + 1] = { pattern = p, noun = caps["*"], second = caps["**"], topic = caps["*t"],
        dir = caps.dir or p.dir }
    end
    return
  end
  local t = tokens[pi]
  if wi > #words then
    -- The input ended early: a question for the missing noun.
    if pi > 1 then
      local missing
      for i = pi, #tokens do
        if SPANS[tokens[i]] then missing = missing or tokens[i] end
        if tokens[i] == "*d" then return end
      end
      if missing then
        results[#results + 1] = { pattern = p, noun = caps["*"], second = caps["**"], topic = caps["*t"],
          missing = missing, partial = true, typed = wi - 1 }
      end
    end
    return
  end
  if SPANS[t] then
    for e = wi, #words do
      caps[t] = { wi, e }
      step(p, words, e + 1, pi + 1, caps, results)
    end
    caps[t] = nil
  elseif t == "*d" then
    local d = DIRECTIONS[words[wi]]
    if d then
      caps.dir = d
      step(p, words, wi + 1, pi + 1, caps, results)
      caps.dir = nil
    end
  elseif words[wi] == t then
    step(p, words, wi + 1, pi + 1, caps, results)
  end
end

local function match_pattern(p, words, results)
  step(p, words, 1, 1, {}, results)
end

-- The patterns that may match words, in the order they are tried: those
-- that begin with the first word, and those that begin with a slot.
local by_word, slot_first, indexed_count
local function candidates(words)
  if indexed_count ~= #P.patterns or not by_word then
    by_word, slot_first = {}, {}
    for i, p in ipairs(P.patterns) do
      p.order = i
      local first = p.tokens[1]
      if SLOT[first] then
        slot_first[#slot_first + 1] = p
      else
        by_word[first] = by_word[first] or {}
        table.insert(by_word[first], p)
      end
    end
    indexed_count = #P.patterns
  end
  local a, b = by_word[words[1]] or {}, slot_first
  local list, i, j = {}, 1, 1
  while i <= #a or j <= #b do
    if j > #b or (i <= #a and a[i].order < b[j].order) then
      list[#list + 1] = a[i]
      i = i + 1
    else
      list[#list + 1] = b[j]
      j = j + 1
    end
  end
  return list
end
function P.patterns_changed() by_word = nil end

local function span_words(words, span)
  local list = {}
  for i = span[1], span[2] do list[#list + 1] = words[i] end
  return list
end

local function question_for_missing(m, words, act)
  local p = m.pattern
  if m.missing == "**" then
    local q = P.second_questions[p.verb]
    if q then return P.msg_text(q, act) end
    return P.msg("what_with")
  end
  if m.missing == "*t" then
    local q = P.topic_questions[p.verb]
    if q and act.noun then return P.msg_text(q, act) end
  end
  -- The words typed, unless they are an abbreviation such as x.
  local typed = {}
  for i = 1, math.min(m.typed, #words) do typed[#typed + 1] = words[i] end
  if #typed == 0 or #typed[1] < 3 then return P.msg("what_to", nil, { verb = p.verb:gsub("_", " ") }) end
  return P.msg("what_to", nil, { verb = esc(table.concat(typed, " ")) })
end

local function which_question(candidates, command_for)
  local names = {}
  for _, o in ipairs(candidates) do
    names[#names + 1] = command_for and link(command_for(o), P.the(o)) or P.the(o)
  end
  return P.msg("which", nil, { list = P.list_words(names, "or") })
end

-- Resolves the slots of one match; asks when a slot is missing or
-- ambiguous. Returns { act = ... } or { error = ..., weight = ... } or
-- { message = ... } (a question).
local function resolve_match(m, words, scope, filled)
  filled = filled or {}
  local act = { verb = m.pattern.verb, dir = m.dir, words = words }
  if filled.topic then
    act.topic = filled.topic
  elseif m.topic then
    act.topic = P.topic(span_words(words, m.topic))
  end
  for _, slot in ipairs({ "**", "*" }) do
    -- The second noun first: ALL in the first noun may depend on it.
    local key = slot == "*" and "noun" or "second"
    local span = slot == "*" and m.noun or m.second
    if filled[key] then
      act[key] = filled[key]
    elseif span then
      local r = resolve(span_words(words, span), act.verb, scope, act.second, key, span[1])
      if r.error then return { error = r.error, weight = r.unknown and 1 or 2, word_index = r.word_index } end
      if r.ambiguous then
        P.pending = { kind = "which", match = m, words = words, slot = key, candidates = r.ambiguous,
          filled = { noun = act.noun, second = act.second, topic = act.topic } }
        return { message = which_question(r.ambiguous, function(o)
          local cmd = {}
          for i = 1, span[1] - 1 do cmd[#cmd + 1] = words[i] end
          cmd[#cmd + 1] = P.name(o)
          for i = span[2] + 1, #words do cmd[#cmd + 1] = words[i] end
          return table.concat(cmd, " ")
        end), weight = 3 }
      end
      if r.all then act.all = r.all else act[key] = r.obj end
    end
  end
  if m.partial then
    local key = ({ ["*"] = "noun", ["**"] = "second", ["*t"] = "topic" })[m.missing]
    P.pending = { kind = "missing", match = m, words = words, slot = key,
      filled = { noun = act.noun, second = act.second, topic = act.topic } }
    return { message = question_for_missing(m, words, act), weight = 3 }
  end
  return { act = act }
end

-- An answer to a question: fills the slot, or nil when it is not one.
local function answer_pending(words, scope)
  local pend = P.pending
  P.pending = nil
  if #words == 0 or P.verb_words[words[1]] or (DIRECTIONS[words[1]] and #words == 1) then return nil end
  if pend.slot ~= "topic" and PREPOSITIONS[words[1]] and #words > 1 then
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
      return { message = which_question(found) }
    end
    choice = found[1]
  elseif pend.slot == "topic" then
    choice = P.topic(words)
  else
    local r = resolve(words, pend.match.pattern.verb, scope, pend.filled.second, pend.slot)
    if r.error or r.ambiguous or r.all then return nil end
    choice = r.obj
  end
  local filled = { noun = pend.filled.noun, second = pend.filled.second, topic = pend.filled.topic }
  filled[pend.slot] = choice
  local m = {}
  for k, v in pairs(pend.match) do m[k] = v end
  m.partial = nil
  if pend.kind == "missing" then
    -- Any other slot still missing is asked next.
    for _, other in ipairs({ { "noun", "*" }, { "second", "**" }, { "topic", "*t" } }) do
      local key, token = other[1], other[2]
      if key ~= pend.slot and not filled[key] and not m[key] then
        for _, t in ipairs(m.pattern.tokens) do
          if t == token and not m.partial then m.partial, m.missing = true, token end
        end
      end
    end
  end
  return resolve_match(m, pend.words, scope, filled)
end

-- The words of one command to { act = ... } or { message = ... }; an
-- unknown word comes with its place (word_index) for oops.
function P.parse_command(words)
  local scope = P.scope()
  if P.pending then
    local r = answer_pending(words, scope)
    if r then return r end
  end
  P.pending = nil
  return P.parse_words(words, scope)
end

function P.parse_words(words, scope)
  local full, partial, found = {}, {}, {}
  for _, p in ipairs(candidates(words)) do match_pattern(p, words, found) end
  for _, m in ipairs(found) do
    if m.partial then partial[#partial + 1] = m else full[#full + 1] = m end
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
  if best then return { message = best.error, word_index = best.word_index } end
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
  local w, i = unknown_word(words)
  if w then return { message = unknown_result(w, i).error, word_index = i } end
  if not P.verb_words[words[1]] then
    if #full == 0 and #partial == 0 then
      local r = resolve(words, "examine", scope)
      if r.error and not r.unknown then return { message = r.error } end
    end
    return { message = P.msg("unknown_verb", nil, { word = esc(words[1]) }) }
  end
  return { message = P.msg("not_understood") }
end
