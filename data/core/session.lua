-- One open game: the front end's only link to the story engine (the
-- parlour module: opening, commands, meta commands, errors, building the
-- engine again, the console), and the game's own files in the user's data
-- folder: the autosave and named saves (written by the story library into
-- save_dir), a state file with the history, the saves list with dates and
-- the last screenful of text, and the transcript of every session.
local storage = require("storage")
local markup = require("markup")
local utf = require("utf")
local savename = require("savename")

local session = {}
local S = {}
S.__index = S

session.SCREEN_KEEP = 80   -- texts kept to show again on resume
session.SCREEN_BYTES = 512 * 1024   -- and at most this much of them
local HISTORY_KEEP = 500

-- The session whose engine runs (or is being started): the engine-side
-- script asks for its save folder while the game opens.
local current

-- The markup the front end shows (its answer to the engine-side script).
session.MARKUP = "i b h a img"

-- The save folder of the running game, or "" when none runs.
function session.save_dir()
  return current and current.save_dir or ""
end

-- Limits on every game opened from now on: { time = seconds, memory =
-- bytes } (0: none); a field left out keeps its value.
function session.set_limits(t)
  parlour.limits(t)
end

-- Trusted (debug) mode for the games opened from now on.
function session.set_debug(on)
  parlour.debug(on == true)
end

-- Starts the engine on the session's game. Returns true, or nil and why
-- (the engine is stopped again then).
local function start_engine(s)
  current = s
  parlour.error("")
  local ok, err = parlour.init(s.path)
  if ok then return true end
  err = err or parlour.error("") or "The game could not be opened."
  parlour.done()
  current = nil
  return nil, err
end

-- The text without its trailing line breaks. A pattern anchored at the
-- end would try every start position, in time that grows with the square
-- of a long run of line breaks.
local function without_final_breaks(text)
  local last = #text
  while last > 0 and text:byte(last) == 10 do last = last - 1 end
  return text:sub(1, last)
end

-- Plain text in which each picture says whether found(FILE) is true:
-- "[picture FILE]" or "[missing picture FILE: alt]".
local function plain_with_pictures(answer, found)
  local out = {}
  for _, r in ipairs(markup.runs(answer)) do
    if not r.image then
      out[#out + 1] = r.text
    elseif found(r.file) then
      out[#out + 1] = "[picture " .. r.file .. "]"
    else
      out[#out + 1] = "[missing picture " .. r.file .. (r.alt ~= "" and (": " .. r.alt) or "") .. "]"
    end
  end
  return table.concat(out)
end

-- The plain text of one turn, as transcript files (and the replay's
-- output) hold it: the command (none for the opening text), the answer
-- without markup, a blank line; controls written as visible escapes.
-- Pictures give their alt text, or, with found (the replay), whether
-- each was found.
function session.turn_text(command, answer, found)
  local parts = {}
  if command then parts[#parts + 1] = "> " .. command .. "\n" end
  if answer and answer ~= "" then
    local plain = found and plain_with_pictures(answer, found) or markup.plain(answer)
    parts[#parts + 1] = without_final_breaks(plain) .. "\n"
  end
  parts[#parts + 1] = "\n"
  return utf.visible(table.concat(parts))
end

-- The files a session keeps in the user's data folder: its state (the
-- history, the saves list, the screen kept for resuming) and a new
-- transcript file.
local function keep_files(s, data)
  storage.mkdir_p(s.state_dir)
  local path = storage.join(s.state_dir, "state.lua")
  local state, why = storage.load_file(path)
  local autosave = type(state) == "table" and state.autosave == true
  if type(state) ~= "table" and why ~= "missing" then
    -- A damaged state file is kept for the player, never written over; the
    -- story still goes on from its autosave, a file of its own.
    local aside = storage.join(s.state_dir, "state-damaged-" .. os.date("%Y%m%d-%H%M%S") .. ".lua")
    local moved = os.rename(path, aside)
    s.problems[#s.problems + 1] = "The record of your last visit (commands typed, saves list, last screen) " ..
      "could not be read (" .. tostring(why or "it holds no table") .. ")." ..
      (moved and (" The damaged file was kept as " .. aside .. ".") or "")
    autosave = storage.exists(s:autosave_path())
  end
  if type(state) ~= "table" then state = {} end
  s.state = {
    autosave = autosave,
    history = type(state.history) == "table" and state.history or {},
    saves = type(state.saves) == "table" and state.saves or {},
    screen = type(state.screen) == "table" and state.screen or {},
    map = type(state.map) == "table" and state.map or nil,   -- the automap's, checked there
  }
  local tdir = storage.join(data, "transcripts")
  storage.mkdir_p(tdir)
  -- One file per session, never shared with an earlier one.
  local base = storage.join(tdir, s.key .. "-" .. os.date("%Y%m%d-%H%M%S"))
  local tpath, n = base .. ".txt", 1
  while storage.exists(tpath) do
    n = n + 1
    tpath = base .. "-" .. n .. ".txt"
  end
  s.transcript_path = tpath
end

-- Opens the game at path (absolute). Returns the session, or nil and the
-- reason it could not be opened (the engine is closed again then).
-- opts.save_dir: a session that keeps no files of its own (the replay),
-- whose game saves into that folder.
function session.open(path, opts)
  opts = opts or {}
  local data = storage.data_dir()
  local key = storage.game_key(path)
  local s = setmetatable({
    path = path, key = key, info = {},
    dir = storage.is_dir(path) and path or nil,
    state_dir = storage.join(storage.join(data, "state"), key),
    save_dir = opts.save_dir or storage.join(storage.join(data, "saves"), key),
    own_files = opts.save_dir == nil,
    problems = {},   -- what went wrong with the game's own files, for the player
  }, S)
  storage.mkdir_p(s.save_dir)
  local ok, err = start_engine(s)
  if not ok then return nil, err end
  if s.own_files then keep_files(s, data) end
  return s
end

-- Builds the engine again from the game's scripts, as at opening (the
-- turn timeline, hot reload). Returns true, or nil and why the game could
-- not be started.
function S:restart()
  if self.closed then return nil, "The game is closed." end
  parlour.done()
  return start_engine(self)
end

-- Sends one command. Returns accepted, the answer text, and the error the
-- game raised while answering (nil when none).
function S:cmd(text)
  if self.closed then return false, "", "The game is closed." end
  parlour.error("")
  local ok, answer = parlour.cmd(text)
  local err = parlour.error("")
  if ok == nil then return false, "", "The game is not running." end
  return ok, answer or "", err
end

-- The picture FILE of the game ({img:FILE|alt}): from the game's archive
-- when it has one and holds the file (as the engine reads scripts), else
-- from its folder; decoded with the same limits either way. nil when it
-- is not there or not a picture. FILE is a path inside the game: never
-- absolute, never through "..".
function S:picture(file)
  if self.closed or type(file) ~= "string" or file == "" or file:sub(1, 1) == "/" or file:find("..", 1, true) then
    return nil
  end
  if parlour.archive_read then
    local bytes = parlour.archive_read(file)
    if bytes then return gfx.decode(bytes) end
  end
  if self.dir then return gfx.new(storage.join(self.dir, file)) end
end

-- @info: "key: value" lines, keys in lower case.
function S:read_info()
  local _, text = self:cmd("@info")
  local info = {}
  for line in markup.plain(text):gmatch("[^\n]+") do
    local k, v = line:match("^%s*([%w_ ]-)%s*:%s*(.-)%s*$")
    if k and k ~= "" then info[k:lower()] = v end
  end
  self.info = info
  return info
end

-- @words: the words the story library understands, as a text of words
-- one a line; "" when it keeps no dictionary (or does not know @words).
function S:words()
  local ok, text = self:cmd("@words")
  if not ok then return "" end
  return markup.plain(text)
end

-- @room: the id and the name of the room the player is in, or nothing
-- when the story library does not tell.
function S:room()
  local ok, text = self:cmd("@room")
  if not ok then return nil end
  local plain = markup.plain(text)
  local id, name = plain:match("^id: ([^\n]*)"), plain:match("\nname: ([^\n]*)")
  if not id or id == "" then return nil end
  return id, name or id
end

function S:status()
  local _, text = self:cmd("@status")
  return (markup.plain(text):match("[^\n]*") or "")
end

-- A story file (the zplay library) says what input it waits for ("line"
-- or "key"), the rows of its upper window under the status bar, and the
-- time limit of a timed input. Returns the input, the list of rows and
-- that limit in seconds (nil for none); a Lua game waits for lines.
function S:screen()
  if not (self.info.library or ""):match("^zplay") then return "line", {} end
  local _, text = self:cmd("@screen")
  local lines = {}
  for line in (text .. "\n"):gmatch("([^\n]*)\n") do lines[#lines + 1] = line end
  local mode, tenths = (table.remove(lines, 1) or ""):match("^(%a*)%s*(%d*)$")
  tenths = tonumber(tenths)
  return mode == "key" and "key" or "line", lines, tenths and tenths > 0 and tenths / 10 or nil
end

-- The time of a timed input ran out with PARTIAL typed: the story's timer
-- runs. Returns whether the input ended there, the answer and the error.
function S:time_out(partial)
  local ended, answer, err = self:cmd("@timeout " .. partial)
  return ended, answer, err
end

-- Writes the state file; the screen to show on resume is taken from
-- screen_of(), the front end's view of the game, when it gave one.
function S:save_state()
  if self.closed or not self.own_files then return end
  if self.screen_of then self.state.screen = self.screen_of() end
  storage.save_file(storage.join(self.state_dir, "state.lua"), self.state)
end

function S:autosave_path()
  return storage.join(self.save_dir, savename.file("autosave") .. ".sav")
end

-- The autosave could not be loaded (why: the game's answer): it is moved
-- out of the way of the next autosave, under a name the restore menu
-- lists, so that nothing is lost. Returns that name, or nil.
function S:set_aside_autosave()
  local name = "autosave (not loaded " .. os.date("%Y-%m-%d %H.%M.%S") .. ")"
  local path = self:autosave_path()
  if not storage.exists(path) then return nil end
  if not os.rename(path, storage.join(self.save_dir, savename.file(name) .. ".sav")) then return nil end
  self.state.autosave = false
  return name
end

function S:autosave()
  local ok = self:cmd("@save autosave")
  if ok then self.state.autosave = true end
  while #self.state.history > HISTORY_KEEP do table.remove(self.state.history, 1) end
  self:save_state()
  return ok
end

-- A save name is any text the player types, without the spaces around it
-- (the story library makes a safe file name of it, see savename.lua).
function session.save_name(name)
  return ((name or ""):gsub("^%s+", ""):gsub("%s+$", ""))
end

-- Returns true, the answer and the name saved under; or false and why not.
function S:save(name)
  name = session.save_name(name)
  if name == "" then return false, "A save needs a name." end
  local ok, answer, err = self:cmd("@save " .. name)
  if not ok then
    return false, err or (answer ~= "" and markup.plain(answer)) or "The game could not be saved."
  end
  local saves = self.state.saves
  for i = #saves, 1, -1 do if saves[i].name == name then table.remove(saves, i) end end
  saves[#saves + 1] = { name = name, time = os.time() }
  self:save_state()
  return true, answer, name
end

-- Every save of the game, newest first: those made from the menu (with
-- their dates) and those the game made itself (a typed "save"), found as
-- NAME.sav files in the save folder. The autosave is not listed.
function S:list_saves()
  local list, seen = {}, {}
  for i, sv in ipairs(self.state.saves) do
    if type(sv) == "table" and type(sv.name) == "string" then
      list[#list + 1] = { name = sv.name, time = tonumber(sv.time), order = i }
      seen[sv.name] = true
    end
  end
  -- Newest first; saves of the same second in the order they were made.
  table.sort(list, function(a, b)
    if (a.time or 0) ~= (b.time or 0) then return (a.time or 0) > (b.time or 0) end
    return a.order > b.order
  end)
  local others = {}
  for _, f in ipairs(system.readdir(self.save_dir) or {}) do
    local file = f:match("^(.+)%.sav$")
    local name = file and savename.name(file)
    -- The turn timeline's own saves (timeline-N) are not the player's.
    local own = name and (name == "autosave" or name:match("^timeline%-%d+$"))
    if name and not own and not seen[name] then others[#others + 1] = { name = name } end
  end
  table.sort(others, function(a, b) return a.name < b.name end)
  for _, o in ipairs(others) do list[#list + 1] = o end
  return list
end

function S:restore(name)
  local ok, answer, err = self:cmd("@load " .. session.save_name(name))
  return ok, answer, err
end

-- Appends a turn to the transcript file of this session.
function S:log(command, answer)
  if not self.own_files then return end
  storage.append_file(self.transcript_path, session.turn_text(command, answer))
end

-- Runs a line of Lua in the game's engine state (the engine-side script
-- answers "@lua CODE" in trusted mode). Returns the text and whether it
-- ran.
function S:console(code)
  if self.closed then return "No game is running.", false end
  local ok, text = parlour.cmd("@lua " .. code)
  if ok == nil then return "No game is running.", false end
  return text, ok
end

-- Saves everything (a session with files of its own) and stops the
-- engine. Safe to call twice.
function S:close()
  if self.closed then return end
  if self.own_files then self:autosave() end
  if self.on_close then pcall(self.on_close, self) end
  self.closed = true
  if current == self then current = nil end
  parlour.done()
end

return session
