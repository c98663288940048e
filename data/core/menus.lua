-- The menus over the screens: a stack of menu.lua panels (the one on top
-- has the input), and the player's menus: the main menu, settings, save,
-- restore, keys and about.
local markup = require("markup")
local menu = require("menu")
local clipboard = require("clipboard")
local storage = require("storage")
local settings_mod = require("settings")
local library = require("library")
local view = require("view")
local speech = require("speech")
local game = require("game")

local menus = {
  current = nil,   -- the menu on top, or nil; its parent is the one below
}

function menus.open(m)
  m.parent = menus.current
  menus.current = m
  speech.say(m.title .. ". " .. m:spoken(), false)
  view.dirty()
end

function menus.close()
  menus.current = menus.current and menus.current.parent
  if menus.current then speech.say(menus.current:spoken(), false) end
  view.dirty()
end

function menus.close_all()
  menus.current = nil
  view.dirty()
end

local function back_item()
  return { label = "Back", action = function() menus.close() return true end }
end

------------------------------------------------------------------------
-- The player's menus
------------------------------------------------------------------------

local function settings_menu(settings)
  local items = {}
  for _, spec in ipairs(settings_mod.schema) do
    items[#items + 1] = {
      label = spec.label,
      value = function() return settings_mod.describe(settings, spec.key) end,
      change = function(dir)
        settings_mod.step(settings, spec.key, dir)
        view.apply_settings(true)
        speech.say(spec.label .. " " .. settings_mod.describe(settings, spec.key), false)
      end,
    }
  end
  items[#items + 1] = { label = "Done", action = function() menus.close() return true end }
  return menu.new({ title = "Settings", items = items })
end

local KEYS_TEXT = {
  "Enter: send the command", "Up / Down: earlier commands", "Tab: complete a word",
  "Ctrl+Left / Right: move by word", "Ctrl+U / K / W: delete to start / to end / word",
  "Page Up / Down, wheel: scroll", "Ctrl+Home / End: start / end of the story",
  "Click a link: send it; click a word: type it", "1-9: pick a choice",
  "Drag or double-click: select text; Ctrl+C: copy it", "Ctrl+V: paste into the command line",
  "Ctrl+plus / minus / 0: text size", "F11 or Alt+Enter: full screen",
  "F8: read answers aloud", "Esc or F1: this menu",
  "F9: the turn timeline; Alt+Left / Right: a turn back / forward",
  "F10: a postcard (a picture of the screen)", "F6: the map of the rooms visited",
  "F12: the console (with --debug)",
}

function menus.lines(title, lines)
  local items = {}
  for _, l in ipairs(lines) do items[#items + 1] = { label = l, text = true } end
  items[#items + 1] = back_item()
  return menu.new({ title = title, items = items })
end

local function save_menu(sess)
  local items = {}
  for i = #sess.state.saves, 1, -1 do
    local sv = sess.state.saves[i]
    items[#items + 1] = { label = sv.name .. "  (" .. os.date("%Y-%m-%d %H:%M", sv.time) .. ")", fill = sv.name }
  end
  local m
  m = menu.new({
    title = "Save as (type a name, Enter)", items = items, field = "Save " .. (#sess.state.saves + 1),
    on_field = function(name)
      local ok, msg, saved_as = sess:save(name)
      if not ok then
        -- A refused name keeps the dialog open, with the reason above the offers.
        if m.items[1] and m.items[1].problem then
          table.remove(m.items, 1)
        elseif m.index > 0 then
          m.index = m.index + 1
        end
        table.insert(m.items, 1, { label = msg, text = true, problem = true })
        speech.say(msg, false)
        return true
      end
      menus.close_all()
      game.add_text(markup.esc("Saved as “" .. saved_as .. "”."), "note")
      speech.say("Saved.", false)
      game.tr:to_end()
      return true
    end,
  })
  return m
end

local function restore_menu(sess)
  local items = {}
  for _, sv in ipairs(sess:list_saves()) do
    local when = sv.time and ("  (" .. os.date("%Y-%m-%d %H:%M", sv.time) .. ")") or ""
    items[#items + 1] = {
      label = sv.name .. when,
      action = function()
        menus.close_all()
        -- The game's answer is the one notice of the restore.
        game.send("@load " .. sv.name, { label = "Restore “" .. sv.name .. "”" })
        return true
      end,
    }
  end
  if #items == 0 then items[1] = { label = "No saves yet.", text = true } end
  items[#items + 1] = back_item()
  return menu.new({ title = "Restore", items = items })
end

local function about_lines(version)
  local lines = { "Lanternix " .. version .. ", a player for interactive fiction." }
  if game.session then
    local info = game.session.info
    for _, k in ipairs({ "title", "author", "version", "library" }) do
      if info[k] then lines[#lines + 1] = k:sub(1, 1):upper() .. k:sub(2) .. ": " .. info[k] end
    end
  end
  lines[#lines + 1] = "Settings: " .. settings_mod.path()
  lines[#lines + 1] = "Your games: " .. library.user_games_dir()
  return lines
end

-- The game's part of the main menu.
local function game_items(add, sess, tools)
  add("Resume", function() menus.close_all() return true end)
  add("Save…", function() menus.open(save_menu(sess)) return true end)
  add("Restore…", function() menus.open(restore_menu(sess)) return true end)
  add("Undo", function()
    menus.close_all()
    -- The timeline takes back the player's last turn and says which;
    -- without one, the story library's own undo.
    if not tools.ask("undo") then game.send("@undo", { label = "Undo" }) end
    return true
  end)
  add("Restart", function()
    menus.close_all()
    game.send("@restart", { note = "Restarting.", label = "Restart" })
    return true
  end)
  add("Transcript", function()
    menus.open(menus.lines("Transcript", { "This session is written to:", sess.transcript_path }))
    return true
  end)
  add("Copy transcript", function()
    menus.close_all()
    -- The session's transcript file: every turn as plain text.
    local ok, err = clipboard.set(storage.read_file(sess.transcript_path) or "")
    game.add_text(markup.esc(ok and "The transcript of this session is on the clipboard." or
      ("The transcript could not be copied: " .. tostring(err))), ok and "note" or "error")
    game.tr:to_end()
    return true
  end)
end

-- env: { in_game, settings, version, tools (adds their items), close_game,
-- quit }.
function menus.main(env)
  local items = {}
  local function add(label, fn) items[#items + 1] = { label = label, action = fn } end
  if env.in_game and game.session then
    game_items(add, game.session, env.tools)
    env.tools.tell("menu", add)
  end
  add("Settings…", function() menus.open(settings_menu(env.settings)) return true end)
  add("Keys", function() menus.open(menus.lines("Keys", KEYS_TEXT)) return true end)
  add("About", function() menus.open(menus.lines("About", about_lines(env.version))) return true end)
  if env.in_game then
    add("Back to the library", function() env.close_game() return true end)
  end
  add("Quit", function() env.quit() return true end)
  return menu.new({ title = env.in_game and "Menu" or "Lanternix", items = items })
end

------------------------------------------------------------------------
-- Input and drawing of the menu on top
------------------------------------------------------------------------

local MOVING = { up = true, down = true, tab = true, left = true, right = true }

function menus.key(name, mods)
  local r = menus.current:key(name, mods)
  if r == "close" then
    menus.close()
  elseif r then
    if menus.current and MOVING[name] then speech.say(menus.current:spoken(), false) end
    view.dirty()
  end
end

function menus.text(text)
  if menus.current:text(text) then view.dirty() end
end

function menus.mouse_down(button, x, y)
  local m = menus.current
  local i = m:item_at(x, y)
  if i and button == "left" then
    if m:activate(i) == "close" then menus.close() end
    view.dirty()
  elseif not m:inside(x, y) then
    menus.close()
  end
end

function menus.motion(x, y)
  local m = menus.current
  local i = m:item_at(x, y)
  if i and i ~= m.index then m.index = i view.dirty() end
end

function menus.wheel(dy)
  menus.current:move(dy > 0 and -1 or 1)
  view.dirty()
end

-- The screen under a menu is dimmed: it is drawn again whole under an
-- open menu, so the shade never builds up.
function menus.draw(win)
  if menus.current then
    win:fill(view.colours.backdrop)
    menus.current:draw(win, view.W, view.H, view.ui:get(0), view.colours, view.scale(), view.draw_text)
  end
end

return menus
