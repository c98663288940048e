-- The game being played: its session (the engine and the game's files),
-- the transcript shown, the command line, paging of long answers and the
-- status line. Sending a command and opening or closing a game happen
-- here; game_view.lua draws it and reads the player's input.
local markup = require("markup")
local editline = require("editline")
local transcript = require("transcript")
local completion = require("completion")
local session_mod = require("session")
local storage = require("storage")
local view = require("view")
local speech = require("speech")

local game = {
  session = nil,   -- the open session, or nil
  tr = nil,        -- the transcript of the game on screen
  edit = nil,      -- the command line
  words = nil,     -- what Tab completes from (completion.lua)
  more = false,    -- a long answer is paged: "more" shows until it is read
  status = nil,    -- the status line the game gave
  input = "line",  -- what the game waits for: "line" or "key" (a story's menu)
  block = {},      -- rows of a story's upper window, under the status bar
  timer = nil,     -- a story's timed input: { seconds = limit, due = system.time() it runs out }
}

-- The tools (app.lua's registry), told of and asked about commands.
local tools = { ask = function() end, tell = function() end }

function game.init(registry)
  tools = registry
end

view.on_restyle(function()
  if game.tr then
    game.tr:configure(view.faces, view.column, view.gap, view.typeset)
    game.tr:repaint()
  end
end)

-- opts: as transcript add takes them (turn, kept).
function game.add_text(text, role, opts)
  if text and text ~= "" then
    game.tr:add(text, role, opts)
    if role == "output" then game.words:learn(text) end
  end
end

-- The game's error in the story: its message, paths shown short; the
-- traceback goes to the log (and, with --debug, to the error overlay).
local function show_error_text(err)
  err = tostring(err)
  system.log("game error: " .. err)
  local message = err:match("^(.-)\n%s*stack traceback:") or err
  local dir = game.session and game.session.dir
  game.add_text(markup.esc("The game raised an error: " .. storage.short_paths(message, { dir })), "error")
end

-- The error of a command, unless the story library already told the
-- player in its answer.
local function show_answer_error(err, answer)
  local message = err and (tostring(err):match("^[^\n]*"))
  if err and not markup.plain(answer):find(message, 1, true) then show_error_text(err) end
end

function game.update_status()
  if game.session then
    game.status = game.session:status()
    local input, block, limit = game.session:screen()
    game.input, game.block = input, block
    -- Each wait (and each wait again after the timer ran) has its full time.
    game.timer = limit and { seconds = limit, due = system.time() + limit } or nil
    if view.set_block(game.block) then view.dirty() end
    view.dirty("status")
  end
end

------------------------------------------------------------------------
-- Paging
------------------------------------------------------------------------

-- Pages a long answer: when it does not fit, the view stops at its start
-- and the "more" mark shows until the reader has seen it all.
local function page_from(first)
  game.tr:to_end()
  if first <= game.tr:count() then
    game.tr:show_from(first)
    game.more = not game.tr.follow
  end
end

function game.end_more()
  game.more = false
  game.tr:to_end()
end

-- The reader scrolled: paging ends once the end of the answer is in view.
function game.scrolled()
  if game.more and game.tr.follow then
    game.more = false
    view.dirty("input")
  end
end

function game.more_page()
  local lh = view.faces:get(0).height
  game.tr:scroll(game.tr.view_h - lh * 2)
  if game.tr.follow then game.more = false end
  view.dirty()
end

------------------------------------------------------------------------
-- Commands
------------------------------------------------------------------------

-- Meta commands (@...) take no turn and are not autosaved, except those
-- that change the state.
local function changes_state(command)
  return command:sub(1, 1) ~= "@" or command:match("^@undo") or command:match("^@load")
    or command:match("^@restart")
end

-- Sends a command as the player typed it (or clicked it) and shows the
-- answer. opts, for a command the player did not type (the menu, the
-- timeline): it is not kept in the history, and shows as opts.note, or
-- as the echo of opts.echo, or not at all; opts.label names it in the
-- turn timeline.
function game.send(command, opts)
  local sess = game.session
  if not sess then return end
  if tools.ask("sending", command) then return end
  if game.more then game.end_more() end
  speech.silence()
  game.tr.turn = game.tr.turn + 1
  local first = game.tr:count() + 1
  if opts then
    if opts.note then game.add_text(markup.esc(opts.note), "note")
    elseif opts.echo then game.add_text(markup.esc("> " .. opts.echo), "input") end
  else
    game.edit:remember(command)
    game.edit:set("")
    game.add_text(markup.esc("> " .. command), "input")
  end
  local ok, answer, err = sess:cmd(command)
  game.add_text(answer, "output")
  show_answer_error(err, answer)
  sess:log(command, answer)
  if changes_state(command) then sess:autosave() end
  game.update_status()
  page_from(first)
  speech.say(answer)
  tools.tell("sent", command, ok, answer, err, opts)
  view.dirty()
end

------------------------------------------------------------------------
-- Timed input
------------------------------------------------------------------------

-- The time of the story's timed input ran out: its timer routine runs,
-- given the line typed so far. Only a timer that ends the input makes a
-- turn (the line typed so far was the command: it goes into the history,
-- the autosave follows and the tools are told, as "@timeout LINE"). The
-- answers of a timer that waits again are the story's text, yet no turns:
-- the line typed stays, nothing is autosaved (the next turn's autosave,
-- or the one at closing, keeps what they changed) and the tools hear only
-- "ticked" (the timeline keeps the next turn by a save, see timeline.lua).
function game.time_out()
  local sess = game.session
  local partial = game.input == "line" and game.edit.text or ""
  local command = "@timeout " .. partial
  if tools.ask("sending", command) then return end
  local ended, answer, err = sess:time_out(partial)
  if ended then
    speech.silence()
    game.tr.turn = game.tr.turn + 1
    if partial:match("%S") then game.edit:remember(partial) end
    game.edit:set("")
  end
  local first = game.tr:count() + 1
  game.add_text(answer, "output")
  show_answer_error(err, answer)
  if answer ~= "" then sess:log(nil, answer) end
  if ended then sess:autosave() end
  game.update_status()
  page_from(first)
  -- A clock that ticks often would cut off the reading of the last turn.
  if ended or not speech.busy() then speech.say(answer) end
  if ended or err then
    tools.tell("sent", command, ended, answer, err, { label = "(time ran out)" })
  else
    tools.tell("ticked", answer)
  end
  view.dirty()
end

-- Counts the time of the story's timed input and runs its timer when the
-- time is up. live: the game is on screen, uncovered by a menu, a panel or
-- a tool; while it is not (or a long answer is paged) the time stands
-- still and starts anew once the player sees the command line again.
-- Returns the seconds until the time runs out, or nil when none runs.
function game.run_timer(live)
  local t = game.timer
  if not t or not game.session then return nil end
  local now = system.time()
  if not live or game.more then
    t.due = now + t.seconds
    return nil
  end
  if now < t.due then return t.due - now end
  game.timer = nil   -- set again by the story's next wait; a failing run is not repeated at once
  game.time_out()
  return game.timer and math.max(0, game.timer.due - system.time()) or nil
end

------------------------------------------------------------------------
-- Opening and closing
------------------------------------------------------------------------

local function image_loader(sess)
  return function(file) return sess:picture(file) end
end

-- Shows the screen kept from last time and loads the autosave. Returns
-- true when the story continues where it was left.
local ROLES = { output = true, input = true, error = true, note = true }

-- Shows the screen kept from last time, each text with the turn it came
-- in (so older choices stay inactive).
local function show_kept(screen)
  local turn = 0
  for _, b in ipairs(screen) do
    if type(b) == "table" and type(b.text) == "string" then
      local t = tonumber(b.turn) or 0
      turn = math.max(turn, t)
      game.add_text(b.text, ROLES[b.role] and b.role or "output", { turn = t })
    end
  end
  game.tr.turn = turn
end

local function resume(sess)
  local screen = sess.state.screen
  show_kept(screen)
  local ok, answer, err = sess:cmd("@load autosave")
  if not ok then
    local why = err or markup.plain(answer)
    local aside = sess:set_aside_autosave()
    sess.problems[#sess.problems + 1] = "Your place in the story could not be loaded: " .. why ..
      (aside and (" It is kept as the save “" .. aside .. "”.") or "") .. " The story starts again."
    return false
  end
  game.add_text("{i:Welcome back. The story continues where you left it.}", "note", { kept = false })
  local last = screen[#screen]
  if #screen == 0 then
    local _, look = sess:cmd("@look")
    game.add_text(look, "output")
    last = { text = look }
  end
  speech.say("Welcome back. " .. (type(last) == "table" and type(last.text) == "string" and last.text or ""))
  return true
end

-- A new start: the story's opening text. Returns that text.
local function start(sess)
  game.tr:clear()
  local _, answer, err = sess:cmd("@start")
  game.add_text(answer, "output")
  if err then show_error_text(err) end
  sess:log(nil, answer)
  speech.say(answer)
  page_from(1)
  return answer
end

-- Opens the game at path (absolute). Returns the session, or nil and why
-- it could not be opened.
function game.open(path)
  if game.session then game.close() end
  tools.tell("opening", path)
  local sess, err = session_mod.open(path)
  if not sess then return nil, err end
  game.session = sess
  game.tr = transcript.new()
  game.words = completion.new()
  game.tr.load_image = image_loader(sess)
  game.tr:configure(view.faces, view.column, view.gap, view.typeset)
  -- The screen kept for the next opening is the one shown when the game
  -- is saved: whatever the timeline, a restore or a restart did to it.
  sess.screen_of = function() return game.tr:screen(session_mod.SCREEN_KEEP, session_mod.SCREEN_BYTES) end
  game.edit = editline.new(sess.state.history)
  game.more = false
  local info = sess:read_info()
  game.words:vocabulary(sess:words())
  system.title((info.title and info.title ~= "" and (info.title .. " — ") or "") .. "Lanternix")
  local resumed = sess.state.autosave and resume(sess)
  local start_answer = not resumed and start(sess) or nil
  for _, problem in ipairs(sess.problems) do game.add_text(markup.esc(problem), "error") end
  tools.tell("opened", sess, resumed, start_answer)
  game.update_status()
  sess:save_state()
  view.dirty()
  return sess
end

-- Saves and closes the session (safe when none is open).
function game.close()
  if game.session then
    game.session:close()
    game.session = nil
  end
  game.timer = nil
end

return game
