-- Regression replay: plays a file of commands in the story engine with no
-- window loop and writes the plain-text transcript to standard output.
--
--   lanternix --replay COMMANDS.txt [--expect FILE] [--record FILE]
--             [--seed N] [--debug] [--time-limit S] [--memory-limit MB] GAME
--
-- With --expect it stops at the first line that differs from FILE and
-- shows both; --record writes the transcript to FILE. Exit status: 0 when
-- everything was played (and matched), 1 at a difference, when the game
-- could not be opened or when the engine stored an error, 2 for wrong
-- arguments or unreadable files.
--
-- Commands arrive at once, so a story's timed input never runs out here
-- and its timer never runs (unless a line "@timeout TEXT" says the time
-- ran out with TEXT typed): a replay gives the same text every time.
local markup = require("markup")
local storage = require("storage")
local session = require("session")
local utf = require("utf")
local limits = require("limits")

local replay = {}

replay.USAGE = [[
Usage: lanternix --replay COMMANDS.txt [OPTIONS] GAME
Plays the commands of COMMANDS.txt (one a line; blank lines and lines
starting with # are skipped) in GAME without opening the game view, and
writes the plain-text transcript to standard output. A line
"# expect: TEXT" checks that the answer to the command before it holds
TEXT (before the first command: the last answer).

Options:
  --expect FILE    compare with FILE; stop at the first differing line
  --record FILE    write the transcript to FILE
  --seed N         the random seed (default 1); the timeline shows a
                   session's seed
  --debug          run the game trusted, with error tracebacks
  --file-log FILE  write the files the game opened (for lanternix-pack --report)
]] .. limits.HELP .. "\n\n" .. [[
Exit status: 0 all played and matched, 1 a difference, an expected text
missing or a game error, 2 wrong arguments.]]

replay.DEFAULT_SEED = 1

-- Commands of a command file: { text, line } for every line that is not
-- blank and not a # comment, and its "# expect: TEXT" lines as
-- { text, line, after }: TEXT must be in the answer to command number
-- `after`, or, for those before the first command (after = 0), in the
-- last answer. Carriage returns are dropped.
function replay.read_commands(text)
  local list, expects, n = {}, {}, 0
  for line in (text .. "\n"):gmatch("([^\n]*)\n") do
    n = n + 1
    line = line:gsub("\r$", "")
    local want = line:match("^%s*#%s*expect:%s*(.-)%s*$")
    if want and want ~= "" then
      expects[#expects + 1] = { text = want, line = n, after = #list }
    elseif line:find("%S") and not line:match("^%s*#") then
      list[#list + 1] = { text = line, line = n }
    end
  end
  return list, expects
end

-- Text as an expectation sees it: plain, with runs of white space as one
-- space (an expected text may span a line break of the answer).
local function flat(text)
  return (text:gsub("%s+", " "))
end

-- The first expectation a set of answers does not meet, or nil.
-- answers[i] is the plain answer to command i (answers[0] the opening).
function replay.check_expects(expects, answers, last)
  for _, e in ipairs(expects) do
    local i = e.after == 0 and last or e.after
    local answer = answers[i]
    if answer and not flat(answer):find(flat(e.text), 1, true) then return e, i end
  end
end

-- The lines of a text; a last line without its line break counts too.
local function lines_of(text)
  local list, at = {}, 1
  while true do
    local nl = text:find("\n", at, true)
    if not nl then break end
    list[#list + 1] = text:sub(at, nl - 1)
    at = nl + 1
  end
  if at <= #text then list[#list + 1] = text:sub(at) end
  return list
end

-- Reads the command line (ARGS). Returns the options, or nil and why.
function replay.parse_args(args)
  for i = 2, #args do
    if args[i] == "-h" or args[i] == "--help" then return nil, "help" end
  end
  local o = { seed = replay.DEFAULT_SEED }
  local takes = { ["--replay"] = "commands", ["--expect"] = "expect", ["--record"] = "record",
    ["--seed"] = "seed", ["--file-log"] = "file_log" }
  local i = 2
  while i <= #args do
    local a = args[i]
    if takes[a] then
      local v = args[i + 1]
      if v == nil then return nil, a .. " needs a value" end
      o[takes[a]] = v
      i = i + 2
    elseif a == "--debug" then
      o.debug = true
      i = i + 1
    elseif limits.is_option(a) then
      local ok, why = limits.read(o.limits or {}, a, args[i + 1])
      if not ok then return nil, why end
      o.limits = ok
      i = i + 2
    elseif a:sub(1, 1) == "-" and a ~= "-" then
      return nil, "unknown option " .. a
    elseif o.game then
      return nil, "more than one game: " .. o.game .. ", " .. a
    else
      o.game = a
      i = i + 1
    end
  end
  if not o.commands then return nil, "--replay needs a command file" end
  if not o.game then return nil, "no game given" end
  local seed = tonumber(o.seed)
  if not seed or seed < 0 or seed > 4294967295 or seed % 1 ~= 0 then
    return nil, "--seed takes a whole number from 0 to 4294967295"
  end
  o.seed = seed
  return o
end

------------------------------------------------------------------------
-- One run
------------------------------------------------------------------------

local run -- the run in progress: answers the engine-side script's questions

-- A fresh folder for the saves a replay makes, so that it never touches
-- the player's own saves; removed again at the end.
local function temp_dir()
  local path = os.tmpname()
  os.remove(path)
  if not system.mkdir(path) then return nil end
  return path
end

local function remove_dir(path)
  for _, name in ipairs(system.readdir(path) or {}) do os.remove(storage.join(path, name)) end
  os.remove(path)
end

local function fail(status, message)
  io.stderr:write("lanternix: ", utf.visible(message), "\n")
  return status
end

-- The file log for lanternix-pack --report: records "O" (opened) or "M"
-- (tried but missing) followed by an absolute path and a zero byte.
local function log_file(kind, path)
  if run and run.log and type(path) == "string" and path ~= "" then
    run.log:write(kind, path, "\0")
  end
end

-- Pictures are read by the player, not by the game: the ones an answer
-- shows count as opened (or missing) files of the game's folder.
local function log_pictures(answer)
  if not (run and run.log and run.game_dir) then return end
  for _, r in ipairs(markup.runs(answer)) do
    if r.image and r.file ~= "" and r.file:sub(1, 1) ~= "/" then
      local path = storage.join(run.game_dir, r.file)
      log_file(storage.exists(path) and "O" or "M", path)
    end
  end
end

-- Compares produced lines with the expected ones as they come and writes
-- them to standard output. Returns false at the first difference.
local function emit(text, where)
  run.out[#run.out + 1] = text
  for _, line in ipairs(lines_of(text)) do
    run.line = run.line + 1
    local want = run.expect and run.expect[run.line]
    if run.expect and line ~= want then
      io.stdout:flush()
      io.stderr:write(utf.visible(string.format(
        "lanternix: the transcript differs from %s at line %d (%s):\n  expected: %s\n  got:      %s\n",
        run.opts.expect, run.line, where, want or "(end of file)", line)))
      return false
    end
    io.stdout:write(line, "\n")
  end
  return true
end

-- SIGINT or SIGTERM: the poll says "quit" (a command running then was
-- stopped by the engine); the replay ends before the next command.
local function quit_requested()
  for _ = 1, 1000 do
    local ev = system.poll()
    if ev == nil then return false end
    if ev == "quit" then return true end
  end
  return false
end

local function play(o)
  local text = storage.read_file(o.commands)
  if not text then return fail(2, "cannot read the command file " .. o.commands) end
  local commands, expects = replay.read_commands(text)
  local answers = {}
  if o.expect then
    local want = storage.read_file(o.expect)
    if not want then return fail(2, "cannot read the expected transcript " .. o.expect) end
    run.expect = lines_of(want)
  end
  if o.file_log then
    run.log = io.open(o.file_log, "wb")
    if not run.log then return fail(2, "cannot write the file log " .. o.file_log) end
  end
  local path = storage.absolute(o.game)
  if storage.is_dir(path) then run.game_dir = path end
  run.savedir = temp_dir()
  if not run.savedir then return fail(1, "cannot make a folder for the replay's saves") end

  session.set_debug(o.debug == true)
  if o.limits then session.set_limits(o.limits) end
  local sess, err = session.open(path, { save_dir = run.savedir })
  if not sess then return fail(1, "the game " .. o.game .. " could not be opened: " .. tostring(err)) end
  run.session = sess
  if run.game_dir then
    -- The engine reads these itself, so no script sees them opened.
    local main = storage.join(path, "main3.lua")
    if not storage.exists(main) then main = storage.join(path, "main.lua") end
    log_file("O", main)
    local data = storage.join(path, "data.gpk")
    if storage.exists(data) then log_file("O", data) end
  end

  local function step(command, where, index)
    if quit_requested() then return fail(1, "stopped by a signal before " .. where) end
    local _, answer, gerr = sess:cmd(command)
    answers[index] = markup.plain(answer or "")
    log_pictures(answer)
    local text = session.turn_text(command ~= "@start" and command or nil, answer,
      function(file) return sess:picture(file) ~= nil end)
    if not emit(text, where) then return 1 end
    if gerr then return fail(1, "the game stored an error at " .. where .. ":\n" .. gerr) end
  end
  local status = step("@start", "the opening text", 0)
  if status then return status end
  for i, c in ipairs(commands) do
    status = step(c.text, string.format("%s line %d, %q", o.commands, c.line, c.text), i)
    if status then return status end
  end
  local missed, index = replay.check_expects(expects, answers, #commands)
  if missed then
    local c = commands[index]
    io.stdout:flush()
    return fail(1, string.format("%s line %d: the answer to %s does not hold the expected text:\n  expected: %s",
      o.commands, missed.line, c and string.format("%q (line %d)", c.text, c.line) or "the opening text",
      missed.text))
  end
  if run.expect and #run.expect > run.line then
    io.stdout:flush()
    io.stderr:write(string.format(
      "lanternix: the transcript differs from %s at line %d (after the last command):\n  expected: %s\n  got:      (end of transcript)\n",
      o.expect, run.line + 1, run.expect[run.line + 1]))
    return 1
  end
  return 0
end

-- Runs the replay for ARGS and ends the process with its exit status.
function replay.main(args)
  local o, why = replay.parse_args(args)
  if why == "help" then
    print(replay.USAGE)
    return
  end
  if not o then
    io.stderr:write("lanternix: ", why, "\n", replay.USAGE, "\n")
    os.exit(2, true)
  end
  run = { opts = o, out = {}, line = 0 }
  local ok, status = pcall(play, o)
  if not ok then status = fail(1, "the replay failed: " .. tostring(status)) end
  if run.session then run.session:close() end
  if o.record then
    local wok, werr = storage.write_file(o.record, table.concat(run.out))
    if not wok then status = fail(2, "cannot write " .. o.record .. ": " .. tostring(werr)) end
  end
  if run.log then run.log:close() end
  if run.savedir then remove_dir(run.savedir) end
  run = nil
  io.stdout:flush()
  if status ~= 0 then os.exit(status, true) end
end

-- Questions of the engine-side script (see core.engine_query).
function replay.engine_query(key)
  if not run then return nil end
  if key == "savedir" then return session.save_dir()
  elseif key == "seed" then return run.opts.seed
  elseif key == "markup" then return session.MARKUP
  elseif key == "trace_files" then return run.log ~= nil
  end
end

function replay.engine_service(name, text)
  if name == "opened" then log_file("O", text) return true end
  if name == "missing" then log_file("M", text) return true end
  -- The game's own output (print) never reaches the transcript.
  if name == "output" then io.stderr:write(utf.visible(text)) return true end
  -- Titles and speech have no place in a replay.
  return name == "title" or name == "speak" or nil
end

return replay
