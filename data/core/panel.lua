-- The notice shown instead of a screen when something failed (a game that
-- could not be opened, a fault of the player itself): a title and a text;
-- Enter goes back to the library.
local markup = require("markup")
local textlayout = require("textlayout")
local view = require("view")
local speech = require("speech")

local panel = {
  current = nil,   -- { title, text } while the notice shows
}

function panel.open(title, text)
  panel.current = { title = title, text = text }
  speech.say(title .. ". " .. text, false)
  view.dirty()
end

-- Returns true when the notice was closed.
function panel.key(name)
  if name == "return" or name == "escape" or name == "keypad enter" or name == "space" then
    panel.current = nil
    view.dirty()
    return true
  end
  return false
end

function panel.draw(win)
  local p, c, sc = panel.current, view.colours, view.scale()
  win:clear(c.bg)
  local face = view.ui:get(0)
  local col = math.min(view.W - 2 * view.margin, view.column)
  local x = math.floor((view.W - col) / 2)
  local y = math.floor(40 * sc)
  view.draw_text(win, view.faces.heading_face, p.title, c.error, x, y, c.bg)
  y = y + view.faces.heading_face.height + math.floor(12 * sc)
  local lay = textlayout.wrap(markup.parse(markup.esc(p.text))[1] or { kind = "text", runs = {} }, col, view.faces)
  for _, line in ipairs(lay.lines) do
    for _, s in ipairs(line.segs) do view.draw_text(win, s.face, s.text, c.fg, x + s.x, y + line.y, c.bg) end
  end
  y = y + lay.height + math.floor(20 * sc)
  view.draw_text(win, face, "Press Enter to go back to the library.", c.dim, x, y, c.bg)
end

return panel
