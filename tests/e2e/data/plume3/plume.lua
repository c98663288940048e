-- A very small story library for the front end's end-to-end tests. It
-- speaks the front-end protocol (meta commands, markup, saves) and knows a
-- handful of commands; it is a fixture, not a story library.
plume = { state = nil }

local function copy(t)
  local c = {}
  for k, v in pairs(t) do c[k] = v end
  return c
end

function plume:init() end

local function save_path(name)
  local ok, dir = core_eval("return package.loaded.core.engine_query('savedir')")
  if not ok or type(dir) ~= "string" or dir == "" then return nil end
  if not name:match("^[%w _%-]+$") then return nil end
  return dir .. "/" .. name .. ".sav"
end

local function status() return string.format("%s   Turns: %d", game.rooms[plume.state.room].name, plume.state.turns) end

local function look()
  local r = game.rooms[plume.state.room]
  local t = "{h:" .. r.name .. "}\n" .. r.desc
  if plume.state.room == "hall" and not plume.state.lamp then
    t = t .. " A {a:take lamp|brass lamp} stands here."
  end
  return t
end

iface = {}
function iface:cmd(text)
  local s = plume.state
  local cmd = text:lower():gsub("^%s+", ""):gsub("%s+$", "")
  if cmd == "@start" then return game.intro .. "\n\n" .. look() end
  if cmd == "@look" or cmd == "look" or cmd == "l" then return look() end
  if cmd == "@status" then return status() end
  if cmd == "@info" then return "title: " .. game.title .. "\nauthor: " .. game.author .. "\nlibrary: fixture" end
  local name = text:match("^@save%s+(.+)$")
  if name then
    local p = save_path(name)
    local f = p and io.open(p, "w")
    if not f then return "Could not save.", false end
    f:write(s.room, "\n", tostring(s.lamp), "\n", s.turns, "\n")
    f:close()
    return "Saved."
  end
  name = text:match("^@load%s+(.+)$")
  if name then
    local p = save_path(name)
    local f = p and io.open(p, "r")
    if not f then return "No such save.", false end
    local room, lamp, turns = f:read("*l", "*l", "*n")
    f:close()
    plume.state = { room = room, lamp = lamp == "true", turns = turns }
    return "Restored.\n\n" .. look()
  end
  if cmd == "@undo" or cmd == "undo" then
    if not plume.prev then return "Nothing to undo.", false end
    plume.state = plume.prev
    plume.prev = nil
    return "Undone.\n\n" .. look()
  end
  if cmd == "@restart" then
    plume.state = copy(game.start)
    return game.intro .. "\n\n" .. look()
  end
  plume.prev = copy(s)
  s.turns = s.turns + 1
  local answer = game.command(cmd, s)
  if answer then return answer end
  s.turns = s.turns - 1
  plume.prev = nil
  return "You can't do that here.", false
end

function plume.game(t)
  game = t
  function game:ini() plume.state = copy(self.start) end
end
