-- plume2: the passage-and-choice story library for hypertext stories.
-- Games call passage{...} and plume.game{...} from main.lua. Meta
-- commands, saves, undo, the text helpers and the markup come from the
-- shared kit (../plumekit), as for plume3.
local here_dir = parlour_plumepath and parlour_plumepath() or "plume2"
local data_dir = here_dir:match("^(.*)/[^/]*$") or "."

local function load_part(path, ...)
  local chunk, err = loadfile(path, "t")
  if not chunk then error(err, 0) end
  return chunk(...)
end

local kit = load_part(data_dir .. "/plumekit/kit.lua", data_dir .. "/plumekit")
local markup = kit.markup
local esc, link, tag, join = markup.esc, markup.link, markup.tag, markup.join
local getinfo, traceback = debug.getinfo, debug.traceback

plume = { version = "1.0", api = "plume2", esc = esc, link = link,
  features = markup.features, configure = kit.configure }

local passages, order, where = {}, {}, {}
local lib_state = { at = false, visits = {}, used = {} }
local session
local lib = { api = "plume2" }
local jump

local function call_site(level)
  local info = getinfo(level + 1, "Sl")
  if not info then return "?" end
  return info.short_src .. ":" .. (info.currentline or 0)
end

function passage(def)
  if type(def) ~= "table" then error("passage{...} takes a table", 2) end
  local id = def.id
  if id == nil then error("passage{...} needs an id", 2) end
  if type(id) ~= "string" or not id:match("^[%a_][%w_]*$") then
    error("passage{...}: the id " .. tostring(id) .. " is not a name of letters, digits and '_'", 2)
  end
  if passages[id] then error("duplicate id '" .. id .. "' (passage defined at " .. where[id] .. ")", 2) end
  passages[id] = def
  order[#order + 1] = id
  where[id] = call_site(2)
  return def
end

-- Runs an author function; errors say where they happened.
local function call(f, what, ...)
  if type(f) ~= "function" then return f end
  local ok, res = xpcall(f, function(e)
    e = tostring(e) .. " (in " .. what .. ")"
    if DEBUG then return traceback(e, 2) end
    return e
  end, ...)
  if not ok then error(res, 0) end
  return res
end

local function text_of(v, what, self)
  v = call(v, what, self)
  if v == nil or v == true or v == false then return nil end
  return tostring(v)
end

local function available(p)
  local list = {}
  for i, c in ipairs(p.choices or {}) do
    local key = p.id .. "." .. i
    local ok = not (c.once and lib_state.used[key])
    if ok and c.when ~= nil then ok = call(c.when, "a when of passage '" .. p.id .. "'", c) end
    if ok then list[#list + 1] = { choice = c, key = key } end
  end
  return list
end

local function choices_text(p)
  local lines = {}
  for i, entry in ipairs(available(p)) do
    local label = text_of(entry.choice[1], "a label of passage '" .. p.id .. "'", entry.choice) or "?"
    lines[#lines + 1] = i .. ". " .. link(tostring(i), esc(label))
  end
  return table.concat(lines, "\n")
end

-- Text that plume.say gives while a choice runs or a passage is entered
-- goes where it happened, not after the whole answer.
local collecting

-- Runs f and returns what it returned and said, in that order.
local function gather(f, ...)
  local outer = collecting
  collecting = {}
  local ok, res = pcall(f, ...)
  local said = collecting
  collecting = outer
  if not ok then error(res, 0) end
  local parts = {}
  if type(res) == "string" or type(res) == "number" then parts[1] = tostring(res) end
  for _, t in ipairs(said) do parts[#parts + 1] = t end
  return join(parts)
end

-- A passage as the reader sees it: its heading, then `extra` (what its
-- on.enter said), its text and its choices.
local function passage_text(p, extra)
  local parts = {}
  if p.title then parts[#parts + 1] = tag("h", esc(p.title)) end
  if extra and extra ~= "" then parts[#parts + 1] = extra end
  parts[#parts + 1] = text_of(p.text, "the text of passage '" .. p.id .. "'", p)
  if p.ending then return join(parts) end
  parts[#parts + 1] = choices_text(p)
  return join(parts)
end

-- Enters a passage: counts the visit, runs on.enter, shows it, and ends
-- the story at an ending or where no choice is left.
local function enter(id)
  local p = passages[id]
  lib_state.at = id
  lib_state.visits[id] = (lib_state.visits[id] or 0) + 1
  local extra
  if type(p.on) == "table" and p.on.enter ~= nil then
    extra = gather(text_of, p.on.enter, "on.enter of passage '" .. id .. "'", p)
  end
  local text = passage_text(p, extra)
  if p.ending or #available(p) == 0 then
    session.finish(nil)
  end
  return text
end

local function normal(s)
  return (s:lower():gsub("[^%w\128-\255]+", " "):gsub("^ ", ""):gsub(" $", ""))
end

local function choose(entry)
  local c = entry.choice
  local p = passages[lib_state.at]
  if c.once then lib_state.used[entry.key] = true end
  jump = nil
  local parts = {}
  if c.run then parts[#parts + 1] = gather(text_of, c.run, "the run of a choice of passage '" .. p.id .. "'", c) end
  local target = jump or c[2]
  if type(target) == "function" then target = call(target, "the target of a choice of passage '" .. p.id .. "'", c) end
  if target == nil or target == false then target = lib_state.at end
  if not passages[target] then
    error(where[p.id] .. ": a choice of passage '" .. p.id .. "' leads to an unknown passage '" .. tostring(target) .. "'", 0)
  end
  parts[#parts + 1] = enter(target)
  return join(parts), true
end

function lib.play(command)
  local p = passages[lib_state.at]
  local list = available(p)
  local n = tonumber(command:match("^%s*(%d+)%s*$") or "")
  if n then
    if list[n] then return choose(list[n]) end
    if #list == 0 then return "There are no choices here.", false end
    return "Choose a number from 1 to " .. #list .. ".", false
  end
  local typed = normal(command)
  if typed == "look" or typed == "l" then return passage_text(p), false end
  -- A choice by its words: the whole label, or words only one label has.
  local labels = {}
  for i, entry in ipairs(list) do labels[i] = text_of(entry.choice[1], "a label", entry.choice) or "" end
  local index, fits = kit.pick_by_words(labels, command)
  if index then return choose(list[index]) end
  if fits and #fits > 1 then
    local names = {}
    for _, i in ipairs(fits) do names[#names + 1] = link(tostring(i), esc(labels[i])) end
    return "Which do you mean: " .. table.concat(names, ", ", 1, #names - 1) .. " or " .. names[#names] .. "?", false
  end
  return "Choose one of the numbered choices: type its number, some of its words, or click it.", false
end

-- The state: passages tracked field by field, the variables and the
-- library's own state compared whole.
function lib.track(tracker)
  for _, id in ipairs(order) do tracker.track(id, passages[id]) end
  tracker.watch("@vars", function() return game.vars end)
  tracker.track("@lib", lib_state)
end

function lib.check()
  if not passages[lib_state.at] then return "the story would be at an unknown passage." end
end

function lib.start()
  local g = lib.game
  local parts = { markup.banner(g) }
  parts[#parts + 1] = text_of(g.intro, "the game's intro", g)
  -- The start passage as it was entered (with what its on.enter said).
  parts[#parts + 1] = lib_state.at == g.start and lib.opening or lib.look()
  return join(parts)
end

function lib.look() return passage_text(passages[lib_state.at]) end
function lib.place()
  local p = passages[lib_state.at]
  return p and (p.title or p.name) or lib.game.title or ""
end
function lib.help()
  return text_of(lib.game.help, "the game's help", lib.game) or
    "Choose what happens next: click a choice or type its number (or its words). " ..
    link("undo") .. " takes back a choice; save NAME and restore NAME keep and bring back your place; " ..
    link("restart") .. " starts again."
end

local function validate(g)
  local problems = {}
  local function bad(id, msg) problems[#problems + 1] = (id and where[id] or g.where) .. ": " .. msg end
  if g.start == nil then bad(nil, "plume.game{...} needs start = \"<passage id>\"")
  elseif not passages[g.start] then bad(nil, "the start passage '" .. tostring(g.start) .. "' is not a passage") end
  for _, id in ipairs(order) do
    local p = passages[id]
    if p.text == nil then bad(id, "passage '" .. id .. "' has no text") end
    for i, c in ipairs(type(p.choices) == "table" and p.choices or {}) do
      if type(c) ~= "table" or (type(c[1]) ~= "string" and type(c[1]) ~= "function") then
        bad(id, "passage '" .. id .. "': choice " .. i .. " needs a label")
      elseif type(c[2]) == "string" and not passages[c[2]] then
        bad(id, "passage '" .. id .. "': choice " .. i .. " leads to an unknown passage '" .. c[2] .. "'")
      end
    end
  end
  if #problems > 0 then error(table.concat(problems, "\n"), 0) end
end

function plume.game(def)
  if type(def) ~= "table" then error("plume.game{...} takes a table", 2) end
  def.vars = def.vars or {}
  def.where = call_site(2)
  def.ini = function(self)
    lib.game = self
    validate(self)
    lib.opening = enter(self.start)
    session.state.finished = false
    session.take_baseline()
  end
  game = def
  return def
end

game = { ini = function() error("main.lua never called plume.game{ title = ..., start = ... }", 0) end }

function rnd(a, b) return session.rnd(a, b) end
function seq(key, list) return session.seq(key, list) end
function cycle(key, list) return session.cycle(key, list) end
function shuffle(key, list) return session.shuffle(key, list) end
function plume.say(text)
  if collecting then
    if text ~= nil and text ~= "" then collecting[#collecting + 1] = tostring(text) end
  else
    session.say(text)
  end
end
function plume.finish(text) session.finish(text) end
function plume.award(key, points) return session.award(key, points) end
function plume.score() return session.state.score end
function plume.turn() return session.state.turn end
function plume.visits(id) return lib_state.visits[id or lib_state.at] or 0 end
function plume.here() return lib_state.at end
function plume.go(id)
  if not passages[id] then error("plume.go: no passage with the id '" .. tostring(id) .. "'", 2) end
  jump = id
end

function plume:init()
  session = kit.session(lib, plume)
end

iface = {}
function iface:cmd(text)
  if not session or not lib.game then return "The game has not started.", false end
  return session.command(text)
end
