-- zplay: the story library of Z-machine story files (.z1 to .z8 and
-- .zblorb). The engine opens a story file with this library and its
-- story.lua; the machine (the zmachine table the engine gives this state
-- only, src/zplay) runs the story, and this library answers the front end
-- as the Lua story libraries do: marked-up text for every command, and the
-- meta commands @start, @look, @undo, @save NAME, @load NAME, @restart,
-- @info, @status and @words (the story's dictionary), plus what only
-- stories have: @screen (the input they wait for, its time limit, and
-- the upper window's rows) and @timeout PARTIAL (the time of a timed
-- input ran out, PARTIAL typed so far).
--
-- Lines are the player's commands. While the story waits for one key, a
-- command gives its first character, "" gives Return, and <up>, <down>,
-- <left>, <right>, <return>, <escape>, <space>, <delete>, <f1> to <f12>
-- name the others.
local here_dir = parlour_plumepath and parlour_plumepath() or "zplay"
local data_dir = here_dir:match("^(.*)/[^/]*$") or "."
local story_path = parlour_gamepath and parlour_gamepath() or ""

local function load_part(path, ...)
  local chunk, err = loadfile(path, "t")
  if not chunk then error(err, 0) end
  return chunk(...)
end

local markup = load_part(data_dir .. "/plumekit/markup.lua", data_dir .. "/plumekit")
local services = load_part(data_dir .. "/plumekit/services.lua", data_dir .. "/plumekit").new()
local screen = load_part(here_dir .. "/screen.lua", markup)
local esc, link, join = markup.esc, markup.link, markup.join
local byte, char, lower = string.byte, string.char, string.lower

plume = { version = "1.0", api = "zplay", esc = esc, link = link, features = markup.features }
iface = {}

local SLICE = 1000000          -- instructions a run call does before it looks again
local MAX_SAVE_BYTES = 8 * 1024 * 1024
local UPPER_WIDTH = 80

local machine      -- the running story, once game:ini has started it
local status = "line" -- what the machine last stopped for
local info = {}    -- what the story file says about itself
local last_rows, last_status = {}, nil

-- The save folder, the guarded file functions and the error report, set
-- once by lanternix.lua before the story runs (as for the other libraries).
plume.configure = services.configure

function plume:init() end

-- Files ----------------------------------------------------------------------

-- The story's own SAVE and RESTORE: the game's saves sit in the same
-- folder under the name "saved game" (what the story suggests, when it
-- does), its auxiliary files as NAME.aux.
local function story_file_path(kind, name)
  if kind == "save" then return services.path(name ~= "" and name or "saved game") end
  return services.path(name ~= "" and name or "data", ".aux")
end

local function story_save(kind, name, bytes)
  local path = story_file_path(kind, name)
  return path ~= nil and services.write(path, bytes) == true
end

local function story_restore(kind, name)
  local path = story_file_path(kind, name)
  return path and services.read(path, MAX_SAVE_BYTES)
end

-- Running --------------------------------------------------------------------

-- Runs until the story waits or ends; returns the answer text.
local function run()
  repeat status = machine:run(SLICE) until status ~= "running"
  local out = machine:output()
  last_rows, last_status = out.rows, out.status or last_status
  local text = screen.answer(out, status == "line")
  if status == "quit" then
    text = join({ text, "{i:The story has ended.} You can " .. link("@restart", "start again") ..
      " or restore a saved game." })
  elseif status == "halted" then
    local why = machine:error()
    services.report(why)
    text = join({ text, "{i:The story stopped: " .. esc(why) .. "}" })
  end
  return text
end

local KEYS = { up = 129, down = 130, left = 131, right = 132, ["return"] = 13, enter = 13, escape = 27,
  esc = 27, space = 32, delete = 8, backspace = 8 }
for n = 1, 12 do KEYS["f" .. n] = 132 + n end

-- The input code of a key command.
local function key_code(text)
  local name = text:match("^<(%w+)>$")
  if name and KEYS[lower(name)] then return KEYS[lower(name)] end
  if text == "" then return 13 end
  local b = byte(text, 1)
  local cp, len = b, 1
  if b >= 0xF0 then len = 4 elseif b >= 0xE0 then len = 3 elseif b >= 0xC0 then len = 2 end
  if len > 1 then
    cp = b % (2 ^ (7 - len))
    for i = 2, len do cp = cp * 64 + (byte(text, i) or 128) % 64 end
  end
  local z = machine:zscii(cp)
  return z ~= 0 and z or 63
end

local function play(text)
  if status == "line" then
    machine:line(text)
  elseif status == "key" then
    machine:key(key_code(text))
  else
    return "The story has ended. You can " .. link("@restart", "start again") .. " or restore a saved game.", false
  end
  return run(), true
end

-- Meta commands ----------------------------------------------------------------

local function status_line()
  if not machine then return "" end
  return screen.status(machine:version(), last_status, last_rows)
end

local function save(name)
  name = name ~= "" and name or "save"
  local path, why = services.path(name)
  if not path then return esc(why), false end
  local bytes, err = machine:save()
  if not bytes then return esc("The story could not be saved: " .. err .. "."), false end
  local ok, werr = services.write(path, bytes)
  if not ok then return esc("The story could not be saved: " .. tostring(werr) .. "."), false end
  return "Saved as \"" .. esc(name) .. "\".", true
end

local function load(name)
  name = name ~= "" and name or "save"
  local path, why = services.path(name)
  if not path then return esc(why), false end
  local bytes = services.read(path, MAX_SAVE_BYTES)
  if not bytes then return "There is no save called \"" .. esc(name) .. "\".", false end
  local ok, err = machine:restore(bytes)
  if not ok then return esc("\"" .. name .. "\" was not restored: " .. err .. "."), false end
  return join({ "Restored \"" .. esc(name) .. "\".", run() }), true
end

local function info_text()
  local lines = {}
  local function add(k, v) if v and v ~= "" then lines[#lines + 1] = k .. ": " .. esc(v) end end
  add("title", info.title)
  add("author", info.author)
  add("headline", info.headline)
  add("version", "release " .. (info.release or "?") .. " / serial " .. (info.serial or "?"))
  add("library", "zplay (Z-machine version " .. (info.version or "?") .. ")")
  add("ifid", info.ifid)
  return table.concat(lines, "\n")
end

local META = {}

function META.start() return run(), true end
function META.look() return "", true end
function META.info() return info_text(), true end
function META.status() return esc(status_line()), true end
function META.words() return esc(machine:words()), true end

function META.undo()
  if not machine:undo() then return "There is nothing to undo.", false end
  return join({ "{i:The last turn is undone.}", run() }), true
end

function META.restart()
  machine:restart()
  return run(), true
end

function META.save(arg) return save(arg) end
function META.load(arg) return load(arg) end

-- The input the story waits for ("line", "key" or "none") on the first
-- line, followed by its time limit in tenths of a second when it has one
-- ("line 10"); then the rows of the block under the status bar, as plain
-- text.
function META.screen()
  local mode = (status == "line" or status == "key") and status or "none"
  local timeout = mode ~= "none" and machine:request().timeout or 0
  local lines = { timeout > 0 and (mode .. " " .. timeout) or mode }
  for _, row in ipairs(screen.block(machine:version(), last_rows)) do lines[#lines + 1] = row end
  return table.concat(lines, "\n"), true
end

-- The time of a timed input ran out while the player had typed PARTIAL
-- (ignored by a key wait): the story's timer routine runs. Accepted when
-- the input ended there (the story took PARTIAL as the line, or no key,
-- and went on), refused when it waits again for the same input. Either
-- way the answer is what the story printed.
function META.timeout(partial)
  if status ~= "line" and status ~= "key" then return "", false end
  local wait = machine:request().wait_number
  if not machine:timeout(status == "line" and partial or "") then return "", false end
  local text = run()
  local again = (status == "line" or status == "key") and machine:request().wait_number == wait
  return text, not again
end

function iface:cmd(text)
  text = tostring(text or "")
  if not machine then return "The story is not running.", false end
  local word, arg = text:match("^@(%a+)%s*(.-)%s*$")
  if word then
    local f = META[lower(word)]
    if not f then return "Unknown command @" .. esc(word) .. ".", false end
    return f(arg)
  end
  return play(text)
end

-- Called by story.lua: opens the story file the engine was given.
function plume.start_story()
  local details = zmachine.info(story_path)
  if details then info = details end
  if not info.title or info.title == "" then
    local file = story_path:match("([^/]*)$") or story_path
    local title = file:gsub("%.[%w]+$", ""):gsub("[-_]+", " ")
    info.title = (title:gsub("^%l", string.upper))
  end
  local seed = parlour_random and parlour_random(1, 2147483646) or 0
  local m, why = zmachine.open(story_path, { width = UPPER_WIDTH, seed = seed })
  if not m then error("The story could not be opened: " .. why, 0) end
  machine = m
  machine:files(story_save, story_restore)
end
