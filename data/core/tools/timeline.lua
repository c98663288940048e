-- The turn timeline: every command of the session is kept in order, so any
-- earlier turn can be revisited. Going back builds the engine again from
-- the session's random seed and replays the commands up to that turn;
-- going forward sends the next commands again; a new command sent from an
-- earlier turn starts a branch, and the path left behind stays available.
--
-- The engine always starts from the same seed (the engine-side script asks
-- for it), and the story library reseeds before every turn from the state
-- it keeps, so a replay gives the same answers. The first step of every
-- replay is @start, or, for a session that resumed from the autosave, a
-- save of its own made right then ("timeline-0"). Restores and restarts
-- are replayed from such a save too ("timeline-N", made right after them),
-- since the save they read may change later. So are turns that follow
-- the story's timer (a clock that ticks while the player thinks): its
-- runs are not turns and are not replayed, so the turn it ended, and the
-- first turn after it ran, are kept by such a save. Saves are never replayed:
-- they change nothing, and writing them again could put an old state into
-- a newer save. Commands that raised an error are not kept (the library
-- took the turn back).
local markup = require("markup")
local storage = require("storage")
local session = require("session")
local menu = require("menu")

local timeline = {}
local TL = {}
TL.__index = TL
TL.name = "timeline"

-- v: the player as tools see it (app.lua).
function timeline.new(v)
  return setmetatable({ view = v }, TL)
end

-- A seed for a new session: the clock, and the processor time for two
-- sessions opened within one second.
local function new_seed()
  return math.floor(os.time() * 1000 + os.clock() * 1000000) % 4294967296
end

-- What a command does to the timeline: "save" (nothing), "load",
-- "restart" and "timer" (replayed from a save made right after), or "turn".
function timeline.kind(command)
  local first, rest = command:lower():match("^%s*(%S+)%s*(.-)%s*$")
  if not first then return "turn" end
  if first == "@save" or first == "save" then return "save" end
  if first == "@load" or first == "restore" or first == "load" then return "load" end
  if first == "@restart" or (first == "restart" and rest == "") then return "restart" end
  if first == "@timeout" then return "timer" end
  return "turn"
end

local SNAPSHOT = "^timeline%-%d+%.sav"

-- Removes the saves the timeline made in a session's save folder.
local function remove_snapshots(dir)
  for _, name in ipairs(system.readdir(dir) or {}) do
    if name:match(SNAPSHOT) then os.remove(storage.join(dir, name)) end
  end
end

function TL:opening()
  self.seed = new_seed()
  self.sess = nil
end

-- The engine-side script asks for the seed each time an engine is built.
function TL:query(key)
  if key == "seed" then return self.seed end
end

function TL:opened(sess, resumed, start_answer)
  self.sess, self.entries, self.branches = sess, {}, {}
  self.pos, self.snapshots, self.base_answer = 0, 0, start_answer or ""
  self.timer_ran = false   -- the story's timer ran since the last turn kept
  remove_snapshots(sess.save_dir)
  if resumed then
    self.base = sess:cmd("@save timeline-0") and "@load timeline-0" or nil
  else
    self.base = "@start"
  end
  self.base_mark = self.view.text_mark()
  sess.on_close = function() remove_snapshots(sess.save_dir) end
end

-- The transcript blocks shown up to now belong to the current turn: going
-- back to it keeps them.
function TL:set_mark()
  local n = self.view.text_mark()
  if self.pos == 0 then self.base_mark = n else self.entries[self.pos].mark = n end
end

function TL:mark(p)
  if p == 0 then return self.base_mark end
  return self.entries[p].mark
end

function TL:ticked()
  if self.sess and not self.replaying then self.timer_ran = true end
end

function TL:sending()
  if self.sess and not self.replaying then self:set_mark() end
end

-- opts: how game.send showed a command the player did not type (see
-- there); kept so that going forward shows it the same way again.
function TL:sent(command, ok, answer, err, opts)
  if not self.sess or self.replaying or err then return end
  local kind = timeline.kind(command)
  if kind == "save" or (kind == "load" and not ok) then return end
  local blocks = self.view.text_mark()
  local nxt = self.entries[self.pos + 1]
  local ticked = self.timer_ran
  self.timer_ran = false
  if nxt and not ticked and (nxt.cmd == command or nxt.replay == command) then
    -- The next command of this path again: forward, no branch.
    self.pos = self.pos + 1
    nxt.answer, nxt.mark = answer, blocks
    return
  end
  local replay = command
  if kind ~= "turn" or ticked then
    self.snapshots = self.snapshots + 1
    local name = "timeline-" .. self.snapshots
    if self.sess:cmd("@save " .. name) then replay = "@load " .. name end
  end
  if self.pos < #self.entries then
    -- A branch: the path left behind is kept.
    self.branches[#self.branches + 1] = { entries = self.entries, from = self.pos }
    local kept = {}
    for i = 1, self.pos do kept[i] = self.entries[i] end
    self.entries = kept
  end
  self.entries[#self.entries + 1] = { cmd = command, replay = replay, answer = answer, mark = blocks, opts = opts }
  self.pos = #self.entries
end

-- How a turn is named to the player: as chosen in the menu, or as typed.
local function turn_name(e)
  return e.opts and e.opts.label or ("> " .. e.cmd)
end

-- Builds the engine again and replays the path up to entry p. Returns
-- true and the first error a replayed command raised ({ index, command,
-- err } or nil), or nil and why the game could not be started. The tools
-- are told ("rebuilt").
function TL:rebuild(p, why)
  local sess = self.sess
  if not sess or not self.base then
    return nil, "the timeline has no starting point for this session"
  end
  self.replaying = true
  local ok, err = sess:restart()
  if not ok then
    self.replaying = false
    self.view.tell("rebuilt", false, err, nil, why)
    return nil, err
  end
  local first_error
  local function play(command, index)
    local _, answer, gerr = sess:cmd(command)
    if gerr and not first_error then first_error = { index = index, command = command, err = gerr } end
    return answer
  end
  local answer = play(self.base, 0)
  if self.base == "@start" then self.base_answer = answer end
  for i = 1, p do
    self.entries[i].answer = play(self.entries[i].replay, i)
  end
  self.pos = p
  self.replaying, self.timer_ran = false, false
  self.view.tell("rebuilt", true, nil, first_error, why)
  return true, first_error
end

local function refresh(v, sess)
  v.show_end()
  sess:autosave()
  v.update_status()
  v.dirty()
end

-- Sends entry i again, shown as it was the first time.
local function send_again(v, e)
  local o = e.opts or {}
  v.send(e.replay, { note = o.note, echo = (o.note == nil and o.label == nil) and e.cmd or o.echo, label = o.label })
end

-- Goes to turn p of the current path: back by a rebuild, forward by
-- sending the commands again. note: shown once the text was cut back.
-- Returns true, or nil and why not.
function TL:go(p, note)
  local v, sess = self.view, self.sess
  if not sess or v.session() ~= sess then return nil, "no game is open" end
  p = math.max(0, math.min(p, #self.entries))
  if p == self.pos then return true end
  self:set_mark()
  if p < self.pos then
    local ok, err = self:rebuild(p, "timeline")
    if not ok then
      v.add_text(markup.esc("The game could not be built again: " .. tostring(err)), "error")
      v.dirty()
      return nil, err
    end
    v.cut_text(self:mark(p))
    if note then v.add_text(markup.esc(note), "note") end
  else
    for i = self.pos + 1, p do
      send_again(v, self.entries[i])
      if self.pos ~= i then return nil, "the turn could not be played again" end
    end
  end
  refresh(v, sess)
  return true
end

-- Takes back the last turn of the path, saying which. Returns nil when the
-- timeline can not (the player's undo goes to the story library then).
function TL:undo()
  if not (self.sess and self.base) or self.view.session() ~= self.sess then return nil end
  if self.pos == 0 then
    self.view.add_text("{i:There is no earlier turn in this session to go back to.}", "note")
    self.view.show_end()
    self.view.dirty()
    return true
  end
  local e = self.entries[self.pos]
  local name = e.opts and e.opts.label and (": " .. e.opts.label) or (" “" .. e.cmd .. "”")
  self:go(self.pos - 1, "Took back" .. name .. ".")
  return true
end

-- Changes to another path: back to where the two part, then along it.
function TL:switch(index)
  local b = table.remove(self.branches, index)
  if not b then return nil end
  local common = 0
  while self.entries[common + 1] and self.entries[common + 1] == b.entries[common + 1] do
    common = common + 1
  end
  self.branches[#self.branches + 1] = { entries = self.entries, from = common }
  if self.pos > common then
    local ok, err = self:go(common)
    if not ok then return nil, err end
  end
  self.entries = b.entries
  return self:go(#b.entries)
end

-- The path up to the current turn as plain text, in the form of the
-- transcript files and of lanternix --replay.
function TL:transcript()
  local out = { session.turn_text(nil, self.base_answer) }
  for i = 1, self.pos do
    local e = self.entries[i]
    out[#out + 1] = session.turn_text(e.cmd, e.answer)
  end
  return table.concat(out)
end

-- The panel: every turn of the path (Enter goes there) and the other
-- paths.
function TL:panel()
  local v = self.view
  local items = {}
  local function go_item(label, p)
    items[#items + 1] = { label = label, action = function()
      v.close_menus()
      self:go(p)
      return true
    end }
  end
  go_item("Start of the session" .. (self.pos == 0 and "   ◀ now" or ""), 0)
  -- Numbers padded with figure spaces (as wide as a digit) end in one column.
  local digits = #tostring(#self.entries)
  for i, e in ipairs(self.entries) do
    local tag = (i == self.pos and "   ◀ now") or (i > self.pos and "   (undone)") or ""
    local number = string.rep("\226\128\135", digits - #tostring(i)) .. i .. ".  "
    go_item(number .. turn_name(e) .. tag, i)
  end
  if #self.branches > 0 then
    items[#items + 1] = { label = "Other paths:", text = true }
    for bi, b in ipairs(self.branches) do
      local first = b.entries[b.from + 1]
      items[#items + 1] = {
        label = string.format("From turn %d:  %s  (%d turns)", b.from, first and turn_name(first) or "",
          #b.entries - b.from),
        action = function()
          v.close_menus()
          self:switch(bi)
          return true
        end,
      }
    end
  end
  local m = menu.new({ title = "Timeline (seed " .. tostring(self.seed) .. ")", items = items })
  m.index = self.pos + 1
  return m
end

function TL:menu(add)
  if self.sess and self.base then
    add("Timeline…", function() self.view.open_menu(self:panel()) return true end)
  end
end

function TL:key(name, mods)
  local v = self.view
  if v.screen() ~= "game" or v.menu_open() or not (self.sess and self.base) then return nil end
  if name == "f9" then
    v.open_menu(self:panel())
    return true
  end
  if mods.alt and name == "left" then return self:undo() end
  if mods.alt and name == "right" then
    self:go(self.pos + 1)
    return true
  end
end

return timeline
