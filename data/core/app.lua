-- The player: start-up, the event loop, the switch between the screens
-- (the library, the game, the notice panel; menus over them) and the
-- tools that plug in. What each screen shows and does lives in its own
-- module: library_view.lua, game.lua with game_view.lua, panel.lua,
-- menus.lua; the window and drawing helpers in view.lua.
local markup = require("markup")
local settings_mod = require("settings")
local storage = require("storage")
local typeface = require("typeface")
local view = require("view")
local speech = require("speech")
local keys = require("keys")
local game = require("game")
local game_view = require("game_view")
local library_view = require("library_view")
local menus = require("menus")
local panel = require("panel")
local session_mod = require("session")
local limits = require("limits")

local app = {
  VERSION = "0.1.0",
  running = false,
  screen = "library",   -- "library" or "game"; the panel and menus cover it
  settings = nil,       -- the player's settings (settings.lua), once started
  idle_wait = nil,      -- longest sleep between passes of the loop, seconds
  timer_due = nil,      -- seconds until the story's timed input runs out, at the last pass
}

------------------------------------------------------------------------
-- Tools
------------------------------------------------------------------------

-- Tools that plug into the player (tools/*.lua, made in app.init), each
-- an object with optional methods:
--   key(name, mods), text(t)        true when the tool took the input
--   mouse_down(button, x, y)        likewise, for a click
--   overlay()                       true while it draws over the screen
--   draw(win)                       draws its overlay
--   sending(command)                before a command is sent; true stops it
--   sent(command, ok, answer, err, opts)  after the answer is shown
--                                   (opts as game.send took them)
--   undo()                          the menu's Undo; true when the tool did it
--   opening(path), opened(session, resumed, start_answer)   around opening a game
--   rebuilt(ok, err, replay_error, why)   the engine was built again
--   menu(add)                       adds items to the game's menu
--   query(key)                      answers the engine-side script
--   tick()                          once per pass of the event loop
--   ticked(answer)                  the story's timer ran and the input
--                                   goes on (game.lua); no turn
-- They see the player through the view object made below, never through
-- the modules' state.
local TOOLS = { "postcard", "devtools", "timeline", "automap" }
local registry = { list = {} }

-- Asks the tools in order; the first answer that is not nil wins.
function registry.ask(event, ...)
  for _, t in ipairs(registry.list) do
    if t[event] then
      local r = t[event](t, ...)
      if r ~= nil then return r end
    end
  end
end

-- Tells every tool.
function registry.tell(event, ...)
  for _, t in ipairs(registry.list) do
    if t[event] then t[event](t, ...) end
  end
end

function app.tool(name)
  for _, t in ipairs(registry.list) do
    if t.name == name then return t end
  end
end

-- What a tool may see and do.
local function tool_view(debug)
  local v = { debug = debug }
  function v.faces() return view.faces, view.ui end   -- story text, interface
  function v.colours() return view.colours end
  v.scale = view.scale
  -- { x, y, w, h } of the window and of the game screen's parts.
  function v.rects()
    local r = view.game_rects()
    r.window = { 0, 0, view.W, view.H }
    return r
  end
  v.draw_text, v.draw_text_fit = view.draw_text, view.draw_text_fit
  v.dirty = view.dirty
  -- Draws whatever waits, so the window shows the current state.
  function v.draw_now() app.draw() end
  -- "library", "game" or "panel"; menu_open() when a menu covers it.
  function v.screen() return panel.current and "panel" or app.screen end
  function v.menu_open() return menus.current ~= nil end
  v.open_menu, v.close_menus = menus.open, menus.close_all
  -- The game: its session, its text, the command line.
  function v.session() return game.session end
  function v.add_text(text, role)
    if game.tr then game.add_text(text, role) end
  end
  v.send = game.send
  function v.status() return game.status end
  v.update_status = game.update_status
  function v.turn() return game.tr and game.tr.turn end
  -- Blocks of text shown so far; cut_text(n) keeps the first n.
  function v.text_mark() return game.tr:count() end
  function v.cut_text(n) game.tr:truncate(n) end
  -- Ends the paging of an answer and shows the end of the text.
  function v.show_end()
    if game.tr then game.end_more() end
  end
  -- Other tools.
  v.tool, v.tell = app.tool, registry.tell
  -- The loop looks at the tools at least this often.
  function v.wake_every(seconds) app.idle_wait = math.min(app.idle_wait or 30, seconds) end
  return v
end

------------------------------------------------------------------------
-- Screens
------------------------------------------------------------------------

function app.open_game(path)
  path = storage.absolute(path)
  menus.close_all()
  local sess, err = game.open(path)
  if not sess then
    app.screen = "library"
    panel.open("This game could not be opened", tostring(err) .. "\n\n" .. path)
    return false
  end
  app.screen = "game"
  library_view.played(path, sess.info)
  return true
end

function app.close_game()
  game.close()
  menus.close_all()
  app.screen = "library"
  system.title("Lanternix")
  library_view.reset()
  view.dirty()
end

function app.quit()
  app.running = false
  game.close()
end

local function open_main_menu()
  menus.open(menus.main({
    in_game = app.screen == "game", settings = app.settings, version = app.VERSION, tools = registry,
    close_game = app.close_game, quit = app.quit,
  }))
end

-- Redraws what is dirty and presents it.
function app.draw()
  local win, parts = view.begin()
  if not win then return end
  if menus.current or registry.ask("overlay") then parts = { all = true } end
  if panel.current then
    panel.draw(win)
  elseif app.screen == "game" then
    game_view.draw(win, parts)
  else
    library_view.draw(win)
  end
  menus.draw(win)
  registry.tell("draw", win)
  view.present(menus.current and { all = true } or parts)
end

------------------------------------------------------------------------
-- Events
------------------------------------------------------------------------

local function open_chosen(what, path)
  if what == "open" then app.open_game(path) end
end

local function on_key(name)
  if keys.press(name, true) then return end
  local global = keys.global(name, app.settings)
  if global == "quit" then app.quit() return end
  if global then return end
  if registry.ask("key", name, keys.mods) then return end
  if panel.current then
    if panel.key(name) then
      app.screen = "library"
      library_view.refresh()
    end
  elseif menus.current then
    menus.key(name, keys.mods)
  elseif name == "f1" or name == "escape" then
    -- The first Escape silences speech that may still be going on.
    if name == "escape" and speech.busy() then speech.silence() return end
    open_main_menu()
  elseif app.screen == "game" then
    game_view.key(name, keys.mods, app.settings)
  else
    open_chosen(library_view.key(name))
  end
end

local function on_text(text)
  keys.typed()
  if registry.ask("text", text) then return end
  if panel.current then return end
  if menus.current then menus.text(text)
  elseif app.screen == "game" then game_view.text(text)
  else library_view.text(text) end
end

local function on_mouse_down(button, x, y, clicks)
  if panel.current then return end
  if not menus.current and registry.ask("mouse_down", button, x, y) then return end
  if menus.current then menus.mouse_down(button, x, y)
  elseif app.screen == "game" then game_view.mouse_down(button, x, y, clicks)
  else open_chosen(library_view.mouse_down(x, y)) end
end

local function on_mouse_up(button, x, y)
  if app.screen == "game" and not menus.current and not panel.current then game_view.mouse_up(button, x, y) end
end

local function on_motion(x, y)
  if menus.current then menus.motion(x, y)
  elseif app.screen == "game" then game_view.motion(x, y) end
end

local function on_wheel(dy)
  if menus.current then menus.wheel(dy)
  elseif app.screen == "game" then game_view.wheel(dy)
  else library_view.wheel(dy) end
end

-- One event, as system.poll gives it.
function app.handle(ev, a, b, c, d)
  if ev == "quit" then app.quit()
  elseif ev == "keydown" then on_key(a)
  elseif ev == "keyup" then keys.press(a, false)
  elseif ev == "text" then on_text(a)
  elseif ev == "mousedown" then on_mouse_down(a, b, c, d)
  elseif ev == "mouseup" then on_mouse_up(a, b, c)
  elseif ev == "mousemotion" then on_motion(a, b)
  elseif ev == "mousewheel" then on_wheel(a)
  elseif ev == "resized" then view.lost()
  elseif ev == "exposed" then view.dirty()
  elseif ev == "save" then
    if game.session then game.session:autosave() end
  end
end

-- A failure that escaped the player's own error handling: keep the game's
-- progress if at all possible.
function app.on_failure()
  game.close()
end

-- Shows a failure of the front end itself and keeps going.
local function report(err)
  system.log("Lanternix: " .. tostring(err))
  menus.close_all()
  if game.session and game.tr then
    game.add_text(markup.esc("Something went wrong in the player: " .. tostring(err)), "error")
  else
    panel.open("Something went wrong", tostring(err))
  end
  view.dirty()
end

-- Handles every queued event, then redraws what changed.
function app.pump()
  while app.running do
    local ev = { system.poll() }
    if not ev[1] then break end
    local ok, err = xpcall(function() app.handle(unpack(ev, 1, 5)) end, debug.traceback)
    if not ok then report(err) end
  end
  if not app.running then return end
  local live = app.screen == "game" and not panel.current and not menus.current
  local gok, gerr = xpcall(function()
    app.timer_due = game.run_timer(live and not registry.ask("overlay"))
  end, debug.traceback)
  if not gok then
    app.timer_due = nil
    report(gerr)
  end
  local tok, terr = xpcall(function() registry.tell("tick") end, debug.traceback)
  if not tok then report(terr) end
  if view.theme_due() then view.apply_settings(false) end
  local ok, err = xpcall(app.draw, debug.traceback)
  if not ok then
    report(err)
    view.clean()   -- a failing draw must not be retried at once, forever
  end
end

-- How long the idle loop sleeps unless input arrives: until the story's
-- timed input runs out, else as long as the tools allow (the clock is
-- looked at every half minute for the automatic theme).
function app.wait_time()
  local t = app.idle_wait or 30
  if app.timer_due then t = math.min(t, app.timer_due) end
  return t
end

function app.run()
  while app.running do
    app.pump()
    if app.running and not view.is_dirty() then system.wait(app.wait_time()) end
  end
  game.close()
end

------------------------------------------------------------------------
-- The engine-side script
------------------------------------------------------------------------

-- Questions and requests of the front end's engine-side script
-- (lanternix.lua), which reaches them through core_eval and the core
-- module. Game text arrives as data (quoted by that script), never as code.
function app.engine_query(key)
  if not app.settings then return nil end
  if key == "savedir" then return session_mod.save_dir()
  elseif key == "markup" then return session_mod.MARKUP
  elseif key == "theme" then return view.theme_name
  end
  return registry.ask("query", key)
end

function app.engine_service(name, text)
  if not app.settings or type(text) ~= "string" then return nil end
  if name == "title" then
    system.title(text:sub(1, 200) .. " — Lanternix")
    return true
  elseif name == "speak" then
    speech.say(text, false)
    return true
  elseif name == "output" then
    io.stdout:write(text)
    return true
  end
end

------------------------------------------------------------------------
-- Start-up
------------------------------------------------------------------------

app.USAGE = [[
Usage: lanternix [GAME]
Plays interactive fiction. GAME is a game folder, a .gpk file or a
Z-machine story file (.z1 to .z8, .zblorb); without it the library of
your games opens.

Options:
  -h, --help     show this help and exit
  -v, --version  show the version and exit
  --debug        run the game trusted, with error tracebacks, the error
                 overlay, the console (F12) and reloading of changed scripts
  --replay ...   play a command file without a window (--replay --help)
  --game-info GAME  print what the game's game.info tells, or its problems
]] .. limits.HELP .. "\n\n" .. [[
Games are looked for in DATADIR/games and in $XDG_DATA_HOME/lanternix/games.
Settings: $XDG_CONFIG_HOME/lanternix/settings.lua]]

-- Reads the command line. Returns what to do: "help", "version", or nil,
-- and the game path if one was given.
function app.parse_args(args)
  local game_path, opts = nil, {}
  local i = 2
  while i <= #args do
    local a = args[i]
    if a == "-h" or a == "--help" then return "help"
    elseif a == "-v" or a == "--version" then return "version"
    elseif a == "--debug" then opts.debug = true
    elseif limits.is_option(a) then
      local ok, why = limits.read(opts.limits or {}, a, args[i + 1])
      if not ok then return "bad", why end
      opts.limits = ok
      i = i + 1
    elseif a:sub(1, 1) == "-" and a ~= "-" then return "bad", "unknown option " .. a
    elseif not game_path then game_path = a end
    i = i + 1
  end
  return nil, game_path, opts
end

-- A small lantern as the window icon.
local function set_icon()
  local icon = gfx.new(32, 32)
  if not icon then return end
  local frame, glass, flame = { 0x3A, 0x2E, 0x22 }, { 0xF2, 0xC1, 0x5A }, { 0xFF, 0xF1, 0xC8 }
  icon:clear(13, 1, 6, 2, frame)
  icon:clear(11, 3, 2, 4, frame) icon:clear(19, 3, 2, 4, frame)
  icon:clear(8, 7, 16, 3, frame)
  icon:clear(9, 10, 14, 16, glass)
  icon:clear(9, 10, 2, 16, frame) icon:clear(21, 10, 2, 16, frame)
  icon:clear(14, 14, 4, 8, flame)
  icon:clear(7, 26, 18, 4, frame)
  gfx.icon(icon)
end

-- Sets the player up. args is ARGS; returns false when the player should
-- stop at once (after --help or --version).
function app.init(args)
  local what, game_path, opts = app.parse_args(args or {})
  if what == "help" then print(app.USAGE) return false end
  if what == "version" then print("lanternix " .. app.VERSION) return false end
  if what == "bad" then
    io.stderr:write("lanternix: " .. game_path .. "\n" .. app.USAGE .. "\n")
    os.exit(2, true)
  end
  app.running, app.screen = true, "library"
  app.settings = settings_mod.load()
  speech.init(app.settings)
  if opts.debug then session_mod.set_debug(true) end
  if opts.limits then session_mod.set_limits(opts.limits) end
  registry.list = {}
  game.init(registry)
  local v = tool_view(opts.debug == true)
  for _, name in ipairs(TOOLS) do
    registry.list[#registry.list + 1] = require("tools." .. name).new(v)
  end
  system.title("Lanternix")
  set_icon()
  system.input()
  if not view.init(app.settings) then
    error("No DejaVu font found in " .. table.concat(typeface.dirs, ", "))
  end
  library_view.refresh()
  if game_path then app.open_game(game_path) end
  return true
end

return app
