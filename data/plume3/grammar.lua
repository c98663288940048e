-- plume3 grammar: the verb patterns (literal words, * the noun, ** the
-- second noun, *d a direction, *t a topic of free words), the library's
-- own verbs, and a game's additions, which come before the library's and
-- are checked for patterns that can never match.
local P = ...

P.direction_names = {
  n = "north", s = "south", e = "east", w = "west", ne = "northeast", nw = "northwest",
  se = "southeast", sw = "southwest", u = "up", d = "down", ["in"] = "in", out = "out",
}
P.direction_order = { "n", "ne", "e", "se", "s", "sw", "w", "nw", "u", "d", "in", "out" }
P.DIRECTIONS = {
  n = "n", north = "n", s = "s", south = "s", e = "e", east = "e", w = "w", west = "w",
  ne = "ne", northeast = "ne", nw = "nw", northwest = "nw", se = "se", southeast = "se",
  sw = "sw", southwest = "sw", u = "u", up = "u", d = "d", down = "d",
  ["in"] = "in", inside = "in", out = "out", outside = "out",
}

P.verb_defs = {}          -- action name -> { run, check, default, free, ... }
P.patterns = {}           -- in the order they are tried
P.verb_words = {}         -- words that can begin a command
P.pattern_problems = {}   -- patterns of the game that can never match

local SLOT = { ["*"] = true, ["**"] = true, ["*d"] = true, ["*t"] = true }
P.SLOT = SLOT

local function sort_patterns()
  table.sort(P.patterns, function(a, b)
    if a.game ~= b.game then return a.game end
    if a.literals ~= b.literals then return a.literals > b.literals end
    return a.index < b.index
  end)
  if P.patterns_changed then P.patterns_changed() end
end

local count = 0

local function add_pattern(verb_id, spec, where)
  local text, dir = spec, nil
  if type(spec) == "table" then text, dir = spec[1], spec.dir end
  if type(text) ~= "string" then error("verb '" .. verb_id .. "': a pattern must be a text", 3) end
  local tokens, literals = {}, 0
  for w in text:lower():gmatch("%S+") do
    tokens[#tokens + 1] = w
    if not SLOT[w] then literals = literals + 1 end
  end
  if #tokens == 0 then return end
  local key = table.concat(tokens, " ")
  local game = not P.library_phase
  if game then
    for _, p in ipairs(P.patterns) do
      if p.game and p.key == key then
        P.pattern_problems[#P.pattern_problems + 1] = where .. ": the pattern \"" .. key .. "\" of verb '" ..
          verb_id .. "' can never match: the same pattern of verb '" .. p.verb .. "' (" .. p.where .. ") comes first"
        return
      end
    end
  end
  if not SLOT[tokens[1]] then P.verb_words[tokens[1]] = true end
  count = count + 1
  P.patterns[#P.patterns + 1] = { verb = verb_id, tokens = tokens, literals = literals, dir = dir,
    index = count, game = game, key = key, where = where or "the library" }
end

-- def: { "name", pattern..., run, check, default, free, replace }.
-- replace = true drops the library's patterns for the verb first.
function P.add_verb(def, where)
  local id = def[1]
  if not id:match("^[%a_][%w_]*$") then error("verb{...}: the name '" .. id .. "' is not a name of letters, digits and '_'", 3) end
  local v = P.verb_defs[id]
  if not v then
    v = {}
    P.verb_defs[id] = v
  end
  for k, x in pairs(def) do
    if type(k) == "string" and k ~= "replace" then v[k] = x end
  end
  -- A game's default answer replaces the library's action for the verb.
  if not P.library_phase and def.default ~= nil and def.run == nil then v.run = nil end
  if def.replace then
    local kept = {}
    for _, p in ipairs(P.patterns) do
      if p.verb ~= id or p.game then kept[#kept + 1] = p end
    end
    P.patterns = kept
  end
  local any = false
  for i = 2, #def do
    add_pattern(id, def[i], where)
    any = true
  end
  if not any and not def.replace and not P.library_phase and not v.known then add_pattern(id, id .. " *", where) end
  v.known = true
  sort_patterns()
end

-- The library's verbs: the action name, then its patterns.
local standard = {
  { "look", "look", "l", "look around" },
  { "examine", "examine *", "x *", "look at *", "l at *", "look *", "l *", "inspect *", "check *",
    "describe *", "study *", "watch *" },
  { "read", "read *" },
  { "look_under", "look under *", "l under *", "search under *", "check under *", "feel under *" },
  { "look_behind", "look behind *", "l behind *", "search behind *", "check behind *" },
  { "search", "search *", "look in *", "look inside *", "look into *", "l in *", "look on *", "rummage in *" },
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
  { "go", "go *d", "walk *d", "run *d", "head *d", "*d" },
  { "exit", "exit", "leave", "get out", "get off", "get out of *", "get off *", "leave *" },
  { "enter", "enter *", "go in *", "go into *", "go through *", "get in *", "get into *", "get on *",
    "climb in *", "climb into *", "climb on *", "climb onto *", "walk through *", "stand on *" },
  { "sit", "sit on *", "sit in *", "sit down on *", "sit down in *" },
  { "lie", "lie on *", "lie in *", "lie down on *", "lie down in *" },
  { "stand", "stand", "stand up", "get up" },
  { "inventory", "inventory", "i", "inv", "take inventory" },
  { "talk", "talk to *", "talk with *", "talk *", "speak to *", "speak with *", "greet *", "hello *", "hi *" },
  { "ask", "ask * about *t", "ask about *t", "question * about *t", "quiz * about *t" },
  { "tell", "tell * about *t", "tell about *t", "t *t", "inform * about *t" },
  { "ask_for", "ask * for *t", "ask for *t" },
  { "topics", "topics", "topic" },
  { "give", "give * to **", "give ** *", "offer * to **", "hand * to **", "feed * to **" },
  { "show", "show * to **", "show ** *", "display * to **" },
  { "wait", "wait", "z" },
  { "listen", "listen", "hear", "listen to *", "hear *" },
  { "smell", "smell", "sniff", "smell *", "sniff *" },
  { "taste", "taste *", "lick *" },
  { "touch", "touch *", "feel *", "rub *", "pat *", "stroke *" },
  { "push", "push *", "press *", "shove *" },
  { "pull", "pull *", "tug *", "drag *", "yank *" },
  { "turn", "turn *", "rotate *", "twist *", "spin *" },
  { "move", "move *", "shift *" },
  { "eat", "eat *" },
  { "drink", "drink *", "sip *", "quaff *" },
  { "sleep", "sleep", "nap" },
  { "jump", "jump", "hop", "leap" },
  { "sing", "sing" },
  { "think", "think", "ponder" },
  { "yes", "yes", "y" },
  { "no", "no" },
  { "attack", "attack *", "hit *", "kick *", "punch *", "break *", "smash *", "fight *", "kill *", "strike *" },
  { "climb", "climb *", "scale *", "climb up *" },
  { "wake", "wake", "wake up", "awake", "wake *", "wake * up", "wake up *" },
  { "kiss", "kiss *", "hug *", "embrace *" },
  { "wave", "wave", "wave *", "wave to *", "wave at *" },
  { "fill", "fill *" },
  { "empty", "empty *", "empty out *" },
  { "tie", "tie * to **", "attach * to **", "fasten * to **", "tie *" },
  { "cut", "cut *", "slice *", "chop *", "cut * with **" },
  { "dig", "dig", "dig *", "dig in *", "dig with *" },
  { "burn", "burn *", "set fire to *", "set * on fire", "ignite *", "burn * with **" },
  { "verbose", "verbose", "long" },
  { "brief", "brief", "normal" },
  { "superbrief", "superbrief", "short" },
}

-- Questions for a missing noun.
P.second_questions = {
  unlock = "With what?", lock = "With what?",
  put_in = "What do you want to put [the noun] in?", put_on = "What do you want to put [the noun] on?",
  give = "Who do you want to give [the noun] to?", show = "Who do you want to show [the noun] to?",
  tie = "What do you want to tie [the noun] to?",
}
P.topic_questions = {
  ask = "What do you want to ask [the noun] about?", tell = "What do you want to tell [the noun] about?",
  ask_for = "What do you want to ask [the noun] for?",
}

function P.define_standard_verbs()
  for _, def in ipairs(standard) do P.add_verb(def) end
end
