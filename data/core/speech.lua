-- Reading aloud: answers when the player turned speech on, and what the
-- interface says when asked to (menus, the library's selection) even then
-- only when speech is on, unless forced ("Speech on.").
local markup = require("markup")

local speech = {}

local settings   -- the player's settings table (speech.init)
local spoke_at   -- system.time() of the last text handed to the voice

function speech.init(player_settings)
  settings = player_settings
  spoke_at = nil
end

-- Speaks marked-up text as plain text.
function speech.say(text, force)
  if not (settings.speech or force) then return end
  local plain = markup.plain(text):gsub("%s+", " ")
  if plain:match("^%s*$") then return end
  system.speak(plain)
  spoke_at = system.time()
end

-- Stops what the voice is reading. Nothing handed to it since the last
-- silence: nothing to stop (every turn silences, and each call starts a
-- process).
function speech.silence()
  if not spoke_at then return end
  system.speak("")
  spoke_at = nil
end

-- True while text handed to the voice may still be being read.
function speech.busy()
  return spoke_at ~= nil and system.time() - spoke_at < 20
end

return speech
