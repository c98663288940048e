-- The part both story libraries share: meta commands, turns with undo,
-- save and restore by differences against the baseline, the random seed,
-- the text helpers and error reports. Loaded by plume2/plume.lua and
-- plume3/plume.lua with its own folder as the argument.
local dir = ...
local function load_part(name)
  local chunk = assert(loadfile(dir .. "/" .. name .. ".lua", "t"))
  return chunk(dir)
end

local markup = load_part("markup")
local state = load_part("savestate")
local plaindata = load_part("plaindata")
local changes = load_part("changes")

local os_date = os.date
local stderr = io.stderr
local traceback = debug.traceback
local esc = markup.esc

local kit = { markup = markup, state = state, plaindata = plaindata, changes = changes }

-- The libraries have many short code paths: with LuaJIT's default trace
-- cache (1000 traces, 512 KB of machine code) a walkthrough filled it
-- several times, and compiling everything again after each flush cost more
-- than the commands themselves.
if jit and jit.opt and jit.opt.start then pcall(jit.opt.start, "maxtrace=4000", "maxmcode=4096") end

-- The player's services (save folder, error report, guarded files), set
-- once by lanternix.lua through the library's configure.
local services = load_part("services").new()
kit.configure = services.configure

local UNDO_TURNS = 20
local MAX_SAVE_BYTES = 8 * 1024 * 1024
local SEED_RANGE = 4294967295

local function trim(s)
  return (s:gsub("^%s+", ""):gsub("%s+$", ""))
end

-- Picks one of a list of labels by typed text: the whole label (case,
-- articles and punctuation aside), or typed words that are all in one
-- label only. Returns its index, or nil and the indexes that fit.
local ARTICLES = { a = true, an = true, the = true }
local function label_words(s)
  local list = {}
  for w in tostring(s):lower():gsub("[^%w\128-\255]+", " "):gmatch("%S+") do
    if not ARTICLES[w] then list[#list + 1] = w end
  end
  return list
end

function kit.pick_by_words(labels, text)
  local typed = label_words(text)
  if #typed == 0 then return nil, {} end
  local whole = table.concat(typed, " ")
  for i, l in ipairs(labels) do
    if table.concat(label_words(l), " ") == whole then return i end
  end
  local fits = {}
  for i, l in ipairs(labels) do
    local set = {}
    for _, w in ipairs(label_words(l)) do set[w] = true end
    local all = true
    for _, w in ipairs(typed) do
      if not set[w] then all = false break end
    end
    if all then fits[#fits + 1] = i end
  end
  if #fits == 1 then return fits[1] end
  return nil, fits
end

-- "1 turn", "3 turns".
function kit.count(n, one, many)
  return n .. " " .. (n == 1 and one or (many or one .. "s"))
end

local function draw_seed()
  if parlour_random then return parlour_random(0, SEED_RANGE) end
  return math.random(0, 2 ^ 31 - 1)
end

-- lib is the library's side of the session:
--   api, game                      library name and the game's table
--   track(tracker)                 registers the state's entries with the
--                                  change tracker (changes.lua)
--   play(command)                  runs one command: text, accepted and
--                                  true when it took no turn
--   start(), look(), place()       texts for @start, @look and @status
--   reset()                        forgets parser questions and the like
--   check()                        optional: nil or why a state is unusable
--   help()                         optional: the help text
function kit.session(lib, plume)
  local S = {}
  local tracker = changes.new(state)
  local undo = {}        -- deltas of the last turns, newest last
  local out = {}
  local last_command
  -- The session's own saved state.
  local ks = { turn = 0, score = 0, seed = 0, counters = {}, awarded = {}, finished = false }
  S.state = ks
  S.tracker = tracker

  local function forget_questions()
    out = {}
    if lib.reset then lib.reset() end
  end

  local function push_undo(delta)
    undo[#undo + 1] = delta
    if #undo > UNDO_TURNS then table.remove(undo, 1) end
  end

  -- Changes made between turns (by a command that took no turn) belong to
  -- the last turn: undoing it takes them back too.
  local function settle()
    local delta, last = tracker.commit(), undo[#undo]
    if not last then return end
    for _, f in ipairs(delta.fields) do last.fields[#last.fields + 1] = f end
    for name, old in pairs(delta.watched) do
      if last.watched[name] == nil then last.watched[name] = old end
    end
  end

  local function report(msg)
    if stderr then stderr:write("Error: ", msg, "\n") end
    services.report(msg)
  end
  S.report = report

  function S.take_baseline()
    ks.seed = lib.game.seed or draw_seed()
    lib.track(tracker)
    tracker.track("@kit", ks)
    tracker.take_baseline()
  end

  function S.say(text)
    if text ~= nil and text ~= "" then out[#out + 1] = tostring(text) end
  end

  function S.rnd(a, b)
    if a == nil then return parlour_random and parlour_random() or math.random() end
    if b == nil then a, b = 1, a end
    a, b = math.floor(a), math.floor(b)
    if a > b then a, b = b, a end
    if a == b then return a end
    if not parlour_random then return math.random(a, b) end
    return a + parlour_random(0, b - a)
  end

  local function counter(key, list, what)
    if type(key) ~= "string" or type(list) ~= "table" or #list == 0 then
      error(what .. "(key, list) needs a key and a non-empty list", 3)
    end
    return ks.counters[key] or 0
  end

  function S.seq(key, list)
    local c = math.min(counter(key, list, "seq") + 1, #list)
    ks.counters[key] = c
    return list[c]
  end

  function S.cycle(key, list)
    local c = counter(key, list, "cycle") % #list + 1
    ks.counters[key] = c
    return list[c]
  end

  -- Random order, never the same entry twice in a row.
  function S.shuffle(key, list)
    local last = counter(key, list, "shuffle")
    local c = 1
    if #list > 1 then
      if last >= 1 and last <= #list then
        c = S.rnd(1, #list - 1)
        if c >= last then c = c + 1 end
      else
        c = S.rnd(1, #list)
      end
    end
    ks.counters[key] = c
    return list[c]
  end

  -- Points for `key` are given once.
  function S.award(key, points)
    if ks.awarded[key] then return false end
    ks.awarded[key] = true
    ks.score = ks.score + (points or 1)
    return true
  end

  function S.finish(text)
    ks.finished = true
    local parts = {}
    if text ~= nil then parts[1] = tostring(text) end
    parts[#parts + 1] = markup.tag("h", "*** The End ***")
    local max = lib.game.max_score
    if max or ks.score > 0 then
      parts[#parts + 1] = "You scored " .. ks.score .. (max and (" out of " .. max) or "") ..
        " in " .. kit.count(ks.turn + 1, "turn") .. "."
    end
    parts[#parts + 1] = "You can " .. markup.link("@restart", "start again") .. ", " ..
      markup.link("@undo", "undo the last turn") .. " or restore a saved game."
    S.say(markup.join(parts))
  end

  -- Meta commands -------------------------------------------------------

  local function save(name)
    name = name or "save"
    local path, why = services.path(name)
    if not path then return esc(why), false end
    local diff, removed = tracker.differences()
    local doc = {
      lanternix_save = 1, game = lib.game.title or "", version = lib.game.version or "",
      library = lib.api, turn = ks.turn, date = os_date and os_date("%Y-%m-%d %H:%M:%S") or "",
      changes = diff, removed = removed,
    }
    local body, derr = plaindata.write(doc)
    if not body then return "The game could not be saved: " .. esc(derr), false end
    local text = "-- Lanternix save of " .. (lib.game.title or "a game"):gsub("%c", " ") ..
      "\nreturn " .. body .. "\n"
    local ok, err = services.write(path, text)
    if not ok then return "The game could not be saved: " .. esc(err or "?"), false end
    return "Saved as \"" .. esc(name) .. "\".", true
  end

  local function read_save(name)
    if not services.savedir() then return nil, "Restoring is not available: the player gave no save folder." end
    local path, why = services.path(name)
    if not path then return nil, esc(why) end
    local text, rerr = services.read(path, MAX_SAVE_BYTES)
    if rerr == "missing" then return nil, "There is no save called \"" .. esc(name) .. "\"." end
    if not text then return nil, "\"" .. esc(name) .. "\" is too large to be a save file." end
    local doc, err = plaindata.read(text)
    if not doc then
      return nil, "\"" .. esc(name) .. "\" was not loaded: a save file holds plain data only, and this one " ..
        "holds code or is damaged (" .. esc(err) .. ")."
    end
    if type(doc) ~= "table" or doc.lanternix_save ~= 1 or type(doc.changes) ~= "table" then
      return nil, "\"" .. esc(name) .. "\" is not a Lanternix save file."
    end
    if doc.game ~= (lib.game.title or "") then
      return nil, "\"" .. esc(name) .. "\" is a save of another game (" .. esc(tostring(doc.game)) .. ")."
    end
    local removed = {}
    if type(doc.removed) == "table" then
      for _, p in ipairs(doc.removed) do
        if type(p) == "string" then removed[#removed + 1] = p end
      end
    end
    return doc.changes, removed
  end

  local function restore(name)
    name = name or "save"
    local diff, removed = read_save(name)
    if not diff then return removed, false end
    settle()
    local ok, err = pcall(tracker.load, diff, removed)
    local problem = ok and lib.check and lib.check()
    if not ok or problem then
      tracker.rollback()
      forget_questions()
      return "\"" .. esc(name) .. "\" could not be restored: " .. esc(problem or tostring(err)) ..
        " Nothing was changed.", false
    end
    push_undo(tracker.commit())
    forget_questions()
    return markup.join({ "Restored \"" .. esc(name) .. "\".", lib.look() }), true
  end

  local function do_undo()
    local delta = table.remove(undo)
    if not delta then return "There is nothing to undo.", true end
    tracker.rollback()
    tracker.revert(delta)
    forget_questions()
    return markup.join({ markup.tag("i", "The last turn has been undone."), lib.look() }), true
  end

  local function restart()
    settle()
    tracker.reset()
    if not lib.game.seed then ks.seed = draw_seed() end
    tracker.commit()
    forget_questions()
    undo = {}
    last_command = nil
    return lib.start(), true
  end

  local function info()
    local g = lib.game
    local lines = {
      "title: " .. esc(g.title or ""), "author: " .. esc(g.author or ""),
      "version: " .. esc(g.version or ""), "library: " .. lib.api,
    }
    return table.concat(lines, "\n"), true
  end

  local function status()
    local parts = { esc(lib.place()), "Turns: " .. ks.turn }
    local max = lib.game.max_score
    if max or ks.score > 0 then
      parts[#parts + 1] = "Score: " .. ks.score .. (max and ("/" .. max) or "")
    end
    return table.concat(parts, " | "), true
  end

  local function help()
    local text = lib.help and lib.help() or lib.game.help
    return text or "Type what you want to do, or choose a link.", true
  end

  -- The words the library understands, one a line, for the front end's
  -- completion; nothing when the library keeps no dictionary.
  local function words()
    return esc(table.concat(lib.words and lib.words() or {}, "\n")), true
  end

  -- Where the player is, as "id: ROOM" and "name: NAME" lines, for the
  -- front end's map; nothing when the library has no rooms.
  local function room()
    local id, name = nil, nil
    if lib.room then id, name = lib.room() end
    if type(id) ~= "string" then return "", true end
    local function line(v) return esc((tostring(v):gsub("%c", " "))) end
    return "id: " .. line(id) .. "\nname: " .. line(name or id), true
  end

  local meta = {
    start = function() return lib.start(), true end,
    look = function() return lib.look(), true end,
    undo = do_undo, save = save, load = restore, restart = restart,
    info = info, status = status, help = help, words = words, room = room,
  }

  -- Typed words that mean a meta command.
  local typed = {
    undo = "undo", save = "save", restore = "load", load = "load", restart = "restart",
    help = "help", about = "info", info = "info",
  }

  local function run_meta(word, arg)
    local f = meta[word]
    if not f then
      return "Unknown command \"@" .. esc(word) .. "\". The commands are @start, @look, @undo, " ..
        "@save NAME, @load NAME, @restart, @info, @status, @words and @room.", false
    end
    return f(arg)
  end

  local function after_turn_text(text)
    local parts = { text }
    for _, p in ipairs(out) do parts[#parts + 1] = p end
    out = {}
    return markup.join(parts)
  end

  -- The player reads the message; the traceback (--debug) goes to the
  -- front end through report.
  local function error_text(msg)
    msg = tostring(msg):match("^(.-)\n%s*stack traceback:") or msg
    return markup.tag("b", "The game hit an error:") .. " " .. esc(msg) ..
      "\n\nThat turn was taken back; you can go on playing."
  end

  local function turn(command)
    if ks.finished then
      return "The story has ended. You can " .. markup.link("@restart", "start again") .. ", " ..
        markup.link("@undo", "undo the last turn") .. " or restore a saved game.", false
    end
    settle()
    if parlour_srandom then parlour_srandom(ks.seed) end
    out = {}
    local ok, text, accepted, free = xpcall(lib.play, function(e)
      if DEBUG then return traceback(tostring(e), 2) end
      return tostring(e)
    end, command)
    if not ok then
      report(text)
      tracker.rollback()
      forget_questions()
      return error_text(text), false
    end
    if accepted and not free then
      ks.turn = ks.turn + 1
      ks.seed = draw_seed()
      push_undo(tracker.commit())
      last_command = command
    end
    return after_turn_text(text or ""), accepted and true or false
  end

  function S.command(text)
    text = trim(tostring(text or ""))
    local word, arg = text:match("^@(%S*)%s*(.-)$")
    if word then
      word = word:lower()
      if arg == "" then arg = nil end
      local ok, answer, accepted = pcall(run_meta, word, arg)
      if not ok then
        report(answer)
        return error_text(answer), false
      end
      return answer, accepted
    end
    if text == "" then return lib.pardon and lib.pardon() or "I beg your pardon?", false end
    -- "save NAME" takes the rest of the line as the name, whatever it holds.
    local first = text:lower():match("^(%S+)")
    if first == "save" or first == "restore" or first == "load" then return S.one(text) end
    local ok, pieces = pcall(lib.split or function(t) return { t } end, text)
    if not ok or type(pieces) ~= "table" or #pieces == 0 then pieces = { text } end
    if #pieces == 1 then return S.one(pieces[1]) end
    -- Several commands: each is a turn; the rest of the line is dropped
    -- when one is not understood or the story ends.
    local answers, any = {}, false
    for _, piece in ipairs(pieces) do
      local answer, accepted = S.one(piece)
      answers[#answers + 1] = answer
      any = any or accepted
      if not accepted or ks.finished then break end
    end
    return markup.join(answers), any
  end

  -- One command of a line.
  function S.one(text)
    local lower = text:lower()
    local first, rest = lower:match("^(%S+)%s*(.-)$")
    if first and typed[first] and (rest == "" or first == "save" or first == "restore" or first == "load") then
      return run_meta(typed[first], rest ~= "" and text:match("^%S+%s+(.-)$") or nil)
    end
    if (lower == "again" or lower == "g") and not lib.handles_again then
      if not last_command then return "There is nothing to repeat.", false end
      return turn(last_command)
    end
    if lower == "score" then
      local max = lib.game.max_score
      return "You have scored " .. ks.score .. (max and (" out of " .. max) or "") ..
        " in " .. kit.count(ks.turn, "turn") .. ".", true
    end
    if lower == "quit" or lower == "q" then
      return "To leave the story, close it from the player's menu; your place is kept.", true
    end
    return turn(text)
  end

  S.undo_depth = function() return #undo end
  return S
end

return kit
