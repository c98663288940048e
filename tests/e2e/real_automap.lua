-- The automap after the lighthouse walkthrough: the rooms visited and the
-- ways taken between them, the current room marked, a click on a room
-- showing its name; kept when the game is opened again.
local drive = require("drive")
local S = drive.start()
local app = drive.app
local games = DATADIR .. "/games"

drive.type("lighthouse")
drive.key("return")
assert(S.screen == "game", S.panel and S.panel.text)
for line in io.lines(games .. "/lighthouse/walkthrough.txt") do
  if not line:match("^#") and line:match("%S") then
    drive.command(line)
    while S.more do drive.key("space") end
  end
end

local map = app.tool("automap").map
local function rooms()
  local list = {}
  for id in pairs(map.rooms) do list[#list + 1] = id end
  table.sort(list)
  return table.concat(list, " ")
end
local function links()
  local list = {}
  for _, l in ipairs(map.links) do list[#list + 1] = l.from .. " " .. l.dir .. " " .. l.to end
  table.sort(list)
  return table.concat(list, ", ")
end
local want_rooms = "base boathouse cottage lantern_room shore stair store watch"
local want_links = "base n stair, boathouse w shore, cottage e shore, shore e boathouse, shore n base, " ..
  "shore w cottage, stair e store, stair u watch, store w stair, watch u lantern_room"
assert(rooms() == want_rooms, rooms())
assert(links() == want_links, links())
assert(map.current == "lantern_room" and map.rooms.cottage.name == "Keeper's Cottage", map.current)
-- Each way is one cell in its direction.
local shore, cottage, base = map.rooms.shore, map.rooms.cottage, map.rooms.base
assert(cottage.x == shore.x - 1 and cottage.y == shore.y and base.x == shore.x and base.y == shore.y - 1)

-- F6 shows it: the current room marked, a click on a room names it.
drive.key("f6")
local tool = app.tool("automap")
assert(tool:overlay(), "the map shows")
local here, cottage_box
for _, b in ipairs(tool.boxes) do
  if b.id == "lantern_room" then here = b.box end
  if b.id == "cottage" then cottage_box = b.box end
end
assert(here and cottage_box, "rooms drawn")
assert(drive.count(here[1], here[2], here[3], here[4], S.colours.select_bg, 3) > 0, "the current room is marked")
assert(drive.count(cottage_box[1], cottage_box[2], cottage_box[3], cottage_box[4], S.colours.select_bg, 3) == 0)
drive.click(cottage_box[1] + 2, cottage_box[2] + 2)
assert(tool.picked == "cottage")
local l = tool:layout()
assert(drive.ink(l.panel[1] + l.pad, l.bottom + l.pad, l.panel[3] - 2 * l.pad, l.face.height, S.colours.panel_bg) > 0,
  "the name of the room clicked is shown")
drive.key("escape")
assert(not tool:overlay() and not S.menu, "Escape closes the map")

-- Kept with the game.
app.close_game()
drive.type("lighthouse")
drive.key("return")
map = app.tool("automap").map
assert(rooms() == want_rooms and links() == want_links and map.current == "lantern_room", rooms())
print("real_automap: ok")
