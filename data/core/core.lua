-- Lanternix front end (first cut): a window that shows it runs and closes
-- on the close button or Escape.
local core = {}

local background = { 0x20, 0x22, 0x28 }
local accent = { 0xE8, 0xB0, 0x4A }

local function draw()
  local win = gfx.win()
  if not win then return end
  local w, h = win:size()
  win:clear(background)
  local s = math.floor(math.min(w, h) / 8)
  win:clear(math.floor((w - s) / 2), math.floor((h - s) / 2), s, s, accent)
  gfx.flip()
end

function core.init()
  system.title("Lanternix")
  draw()
end

function core.run()
  while true do
    local event, a = system.poll()
    if event == "quit" or (event == "keydown" and a == "escape") then
      return
    elseif event == "resized" or event == "exposed" then
      draw()
    elseif not event then
      system.wait(1)
    end
  end
end

return core
