-- The keyboard: which modifiers are held, and the keys that work on every
-- screen (full screen, text size, speech, quit).
local settings_mod = require("settings")
local view = require("view")
local speech = require("speech")

local keys = {
  mods = {},   -- ctrl, shift, alt, gui: true while held
}

local MODIFIERS = {
  ["left ctrl"] = "ctrl", ["right ctrl"] = "ctrl", ["left shift"] = "shift", ["right shift"] = "shift",
  ["left alt"] = "alt", ["right alt"] = "alt", ["left gui"] = "gui", ["right gui"] = "gui",
}

function keys.is_modifier(name) return MODIFIERS[name] ~= nil end

-- A key went down or up: true when it was a modifier (and nothing else
-- should see it).
function keys.press(name, down)
  local m = MODIFIERS[name]
  if not m then return false end
  keys.mods[m] = down
  return true
end

-- Text comes only from keys pressed without Ctrl.
function keys.typed()
  keys.mods.ctrl = false
end

local function change_font_size(settings, dir)
  if dir == 0 then settings.font_size = settings_mod.by_key.font_size.default
  else settings_mod.step(settings, "font_size", dir) end
  view.apply_settings(true)
end

local function toggle_speech(settings)
  settings.speech = not settings.speech
  settings_mod.save(settings)
  if settings.speech then speech.say("Speech on.", true) else speech.silence() end
end

-- Keys that work everywhere. Returns true when handled, "quit" for the
-- key that ends the player.
function keys.global(name, settings)
  local mods = keys.mods
  if name == "f11" or (mods.alt and (name == "return" or name == "keypad enter")) then
    view.toggle_fullscreen()
  elseif mods.ctrl and (name == "=" or name == "keypad +" or name == "+") then change_font_size(settings, 1)
  elseif mods.ctrl and (name == "-" or name == "keypad -") then change_font_size(settings, -1)
  elseif mods.ctrl and (name == "0" or name == "keypad 0") then change_font_size(settings, 0)
  elseif name == "f8" then toggle_speech(settings)
  elseif mods.ctrl and name == "q" then return "quit"
  else return false end
  return true
end

return keys
