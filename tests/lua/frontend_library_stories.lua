-- Story files in the library: found by their names (.z1 to .z8, .zblorb,
-- .zlb), titled from the Blorb's metadata before they are played (from
-- the file name when there is none), and a folder named like a story is
-- not one.
local library = require("library")
local support = require("support")

local root = support.tmpdir()
local games = root .. "/games"
library.covers_dir = function() return root .. "/covers" end
assert(system.mkdir(games) and system.mkdir(games .. "/odd.z5"))
local story = support.read(os.getenv("LANTERNIX_BINARY_DIR") .. "/zstories/cellar.z5")
if not story then
  print("frontend_library_stories: no compiled test story (inform6 missing), nothing to test")
  os.exit(0)
end
support.write(games .. "/the-wine_cellar.z5", story)
support.write(games .. "/notes.txt", "not a game")

-- A Blorb holding the story and an iFiction record.
local function be32(n)
  return string.char(math.floor(n / 16777216) % 256, math.floor(n / 65536) % 256, math.floor(n / 256) % 256, n % 256)
end
local function chunk(id, data)
  return id .. be32(#data) .. data .. (#data % 2 == 1 and "\0" or "")
end
local record = "<ifindex><story><bibliographic><title>Cellar &amp; Co</title>" ..
  "<author>Test Author</author></bibliographic></story></ifindex>"
local exec_at = 12 + 8 + 4 + 12
-- A cover: a 2 x 2 PNG made by the player itself.
local pic = gfx.new(2, 2)
pic:clear({ 200, 30, 40 })
local png = assert(pic:png(), "a PNG made")
local zcod = chunk("ZCOD", story)
local pict_at = exec_at + 12 + #zcod
local body = chunk("RIdx", be32(2) .. "Exec" .. be32(0) .. be32(exec_at + 12) .. "Pict" .. be32(1) .. be32(pict_at)) ..
  zcod .. chunk("PNG ", png) .. chunk("Fspc", be32(1)) .. chunk("IFmd", record)
support.write(games .. "/packaged.zblorb", "FORM" .. be32(#body + 4) .. "IFRS" .. body)

local list = library.entries(library.scan({ games }), { games = {} })
local titles = {}
for _, e in ipairs(list) do titles[#titles + 1] = e.title .. "|" .. (e.author or "") end
table.sort(titles)
local want = { "Cellar & Co|Test Author", "The wine cellar|" }
assert(table.concat(titles, "\n") == table.concat(want, "\n"), "listed:\n" .. table.concat(titles, "\n"))
local packaged
for _, e in ipairs(list) do if e.title == "Cellar & Co" then packaged = e end end
assert(packaged.cover_file and packaged.cover_file:match("%.png$"), "the cover kept as a file: " .. tostring(packaged.cover_file))
local w, h = gfx.new(packaged.cover_file):size()
assert(w == 2 and h == 2 and support.read(packaged.cover_file) == png, "the cover's bytes as in the Blorb")
support.remove_tree(root)
print("frontend_library_stories: ok")
