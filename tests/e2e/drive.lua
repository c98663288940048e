-- Drives the real front end with input pushed into SDL's queue (testhost)
-- and reads back the window canvas.
local app = require("app")
local utf = require("utf")
local view = require("view")
local game = require("game")
local game_view = require("game_view")
local menus = require("menus")
local panel = require("panel")
local library_view = require("library_view")

local drive = { app = app }

-- The player's state as the scenarios read it, each field from the module
-- that owns it (read only: a scenario acts through input).
local fields = {
  screen = function() return app.screen end,
  running = function() return app.running end,
  settings = function() return app.settings end,
  menu = function() return menus.current end,
  panel = function() return panel.current end,
  lib = function() return library_view end,
  matches = function() return require("game_view").matches end,
}
fields.hover = function() return game_view.hover end
for _, k in ipairs({ "session", "tr", "edit", "more", "status" }) do
  fields[k] = function() return game[k] end
end
for _, k in ipairs({ "W", "H", "colours", "faces", "ui", "column", "margin", "status_h", "input_h",
  "frames", "fullscreen" }) do
  fields[k] = function() return view[k] end
end
drive.state = setmetatable({}, {
  __index = function(_, k) return assert(fields[k], "no player state " .. tostring(k))() end,
  __newindex = function(_, k) error("the scenario sets player state " .. tostring(k)) end,
})

-- The scenario needs the whole host: fonts, drawing, input, timing and the
-- engine. A build without one of them fails here, with a clear message.
function drive.require_host()
  local font = gfx.font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12)
  local a, b = gfx.new(1, 1), gfx.new(1, 1)
  a:clear({ 200, 0, 0 })
  a:blend(b)
  local drawn = b:val(0, 0) == 200
  local engine = parlour.init("/nonexistent/game") == false
  local ready = font and drawn and engine and system.time() and system.readdir("/")
  font, a, b = nil, nil, nil
  collectgarbage()
  assert(ready, "this build lacks fonts, drawing, input or the engine")
end

-- The path of a Z-machine test story compiled by the test build; without
-- inform6 the build compiles none (and says so), and the script has
-- nothing to test.
function drive.test_story(file)
  local story = assert(os.getenv("LANTERNIX_BINARY_DIR")) .. "/zstories/" .. file
  local f = io.open(story, "rb")
  if not f then
    print("The test story was not compiled (inform6 missing): nothing to test.")
    os.exit(0)
  end
  f:close()
  return story
end

function drive.start(...)
  drive.require_host()
  assert(app.init({ "lanternix", ... }), "the player did not start")
  app.pump()
  return drive.state
end

-- Lets the player handle everything queued and redraw.
function drive.pump() app.pump() end

-- A key press, optionally with modifiers held ("left ctrl", "left alt").
function drive.key(name, ...)
  local mods = { ... }
  for _, m in ipairs(mods) do assert(testhost.key(m, "down")) end
  assert(testhost.key(name))
  for _, m in ipairs(mods) do assert(testhost.key(m, "up")) end
  app.pump()
end

-- Typed text, one character per text event as a keyboard sends it.
function drive.type(s)
  for _, ch in utf.chars(s) do assert(testhost.text(ch)) end
  app.pump()
end

function drive.command(s)
  drive.type(s)
  drive.key("return")
end

function drive.click(x, y, button)
  assert(testhost.click(x, y, button))
  app.pump()
end

function drive.pixel(x, y)
  local r, g, b = gfx.win():val(x, y)
  return { r, g, b }
end

local function near(c, want, tol)
  return math.abs(c[1] - want[1]) <= tol and math.abs(c[2] - want[2]) <= tol and math.abs(c[3] - want[3]) <= tol
end
drive.near = near

-- Counts pixels of a window rectangle close to a colour.
function drive.count(x, y, w, h, want, tol)
  local win = gfx.win()
  local n = 0
  for yy = y, y + h - 1 do
    for xx = x, x + w - 1 do
      local r, g, b = win:val(xx, yy)
      if r and near({ r, g, b }, want, tol or 40) then n = n + 1 end
    end
  end
  return n
end

-- Counts pixels of a rectangle that differ from the background colour.
function drive.ink(x, y, w, h, bg)
  local win = gfx.win()
  local n = 0
  for yy = y, y + h - 1 do
    for xx = x, x + w - 1 do
      local r, g, b = win:val(xx, yy)
      if r and not near({ r, g, b }, bg, 12) then n = n + 1 end
    end
  end
  return n
end

-- Plain text of the transcript blocks (all of them, or from index i).
function drive.transcript_text(from)
  local tr = game.tr
  local out = {}
  for i = from or 1, #tr.blocks do
    local b = tr.blocks[i]
    local t = {}
    for _, r in ipairs(b.runs or {}) do t[#t + 1] = r.text end
    out[#out + 1] = b.role .. ":" .. table.concat(t)
  end
  return table.concat(out, "\n")
end

-- Moves the focus of the open menu to the item whose label is (or begins
-- with) this text, with the Down key as a person would; returns its index.
function drive.menu_focus(label)
  local m = assert(menus.current, "a menu is open")
  for _ = 1, #m.items + 1 do
    local it = m.items[m.index]
    if it and it.label:sub(1, #label) == label then return m.index end
    drive.key("down")
    m = menus.current
  end
  error("no menu item " .. label)
end

-- The words drawn on screen, joined by spaces.
function drive.screen_text()
  local tr = game.tr
  local out = {}
  for _, v in ipairs(tr.visible) do
    local lay = tr.blocks[v.i].lay
    for _, line in ipairs(lay and lay.lines or {}) do
      for _, s in ipairs(line.segs) do out[#out + 1] = s.text end
    end
  end
  return table.concat(out, " ")
end

-- Window rectangle of the first drawn piece of a link with command cmd
-- (of the last one drawn, with last set).
function drive.find_link(cmd, last)
  local tr = game.tr
  local found
  for _, v in ipairs(tr.visible) do
    local lay = tr.blocks[v.i].lay
    for _, line in ipairs(lay and lay.lines or {}) do
      for _, s in ipairs(line.segs) do
        if s.link and s.link.cmd == cmd then
          found = { x = v.x + s.x, y = v.y + line.y, w = s.w, h = line.h }
          if not last then return found end
        end
      end
    end
  end
  return found
end

return drive
