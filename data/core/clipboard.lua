-- The system clipboard, through the system module's functions: copying
-- story text and the transcript, pasting into the command line.
local clipboard = {}

-- Returns true, or nil and why not.
function clipboard.set(text)
  if not system.set_clipboard then return nil, "this player has no clipboard" end
  return system.set_clipboard(text)
end

-- The clipboard's text ("" when empty or unavailable).
function clipboard.get()
  if not system.get_clipboard then return "" end
  return system.get_clipboard() or ""
end

return clipboard
