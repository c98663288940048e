-- Games made with lanternix-pack, played through the parlour module: an
-- archive that is the whole game, and a folder game whose scripts include
-- an encoded one and a data.gpk that comes before the disk.

local pack = assert(os.getenv("LANTERNIX_BINARY_DIR"), "LANTERNIX_BINARY_DIR") .. "/lanternix-pack"
local t = require("support")
local sh, write = t.sh, t.write
local function run(command)
  assert(os.execute(command .. " 2>/dev/null") == 0, command)
end
local function expect(command, text)
  local ok, got = parlour.cmd(command)
  assert(ok and got == text, string.format("%s: got %s, %q; want %q", command, tostring(ok), got, text))
end

local root = t.tmpdir()
run("mkdir -p '" .. root .. "/src/scripts' '" .. root .. "/folder'")
local start = sh("pwd -P")

-- The archive is the game: main3.lua is read from it under its bare name,
-- the working folder stays, parlour_gamepath names the archive.
write(root .. "/src/main3.lua", [[
LOG[#LOG + 1] = "main"
CHUNK = debug.getinfo(1, "S").source
game = {}
function game:ini() LOG[#LOG + 1] = "game:ini" end
]])
write(root .. "/src/scripts/Helper.lua", "return 'helper from the archive'")
run(string.format("'%s' '%s/game.gpk' '%s/src'", pack, root, root))
assert(parlour.init(root .. "/game.gpk") == true, tostring(parlour.error()))
assert(sh("pwd -P") == start, "an archive game does not change the folder")
expect("return table.concat(LOG, ',')", "plume3,lanternix,plume:init,main,game:ini")
expect("return CHUNK", "main3.lua")
expect("return parlour_gamepath()", root .. "/game.gpk")
expect("return parlour_plumepath()", DATADIR .. "/plume3")
expect("return dofile('SCRIPTS/helper.lua')", "helper from the archive")
-- Stored files read whole, in the engine (as dofile looks names up) and
-- by the front end (pictures of a packed game).
expect("return tostring(parlour_archive_has('Scripts/helper.lua')) .. tostring(parlour_archive_has('x'))", "truefalse")
expect("return parlour_archive_read('scripts/helper.lua')", "return 'helper from the archive'")
assert(parlour.archive_read("scripts/Helper.lua") == "return 'helper from the archive'")
local none, why = parlour.archive_read("nothing.png")
assert(none == nil and why == "nothing.png: not in the game's archive", tostring(why))
parlour.done()
assert(parlour.archive_read("main3.lua") == nil, "no game, no archive")

-- A folder game: data.gpk is opened in the game folder and comes first;
-- doencfile reads what lanternix-pack --encode wrote.
local story = {}
for i = 1, 400 do story[#story + 1] = string.format("-- line %d: \128\255 and a tab\t\n", i) end
story = table.concat(story) .. "return 'decoded', select('#', ...)\n"
write(root .. "/story.lua", story)
assert(#story > 4096, "the encoded script spans more than one read block")
run(string.format("'%s' --encode '%s/story.lua' '%s/folder/story.enc'", pack, root, root))
write(root .. "/folder/main3.lua", "game = {} function game:ini() end")
write(root .. "/folder/both.lua", "return 'disk'")
run("mkdir -p '" .. root .. "/packed'")
write(root .. "/packed/both.lua", "return 'data.gpk'")
run(string.format("'%s' '%s/folder/data.gpk' '%s/packed'", pack, root, root))
assert(parlour.init(root .. "/folder") == true, tostring(parlour.error()))
expect("return table.concat({ doencfile('story.enc') }, ',')", "decoded,0")
expect("return dofile('both.lua')", "data.gpk")
expect("return parlour_gamepath()", sh("cd '" .. root .. "/folder' && pwd -P"))
expect("local n = {} for name in parlour_readdir('.') do n[#n + 1] = name end table.sort(n) return table.concat(n, ' ')",
  ". .. both.lua data.gpk main3.lua story.enc")
parlour.done()

t.remove_tree(root)
print("engine_packed_games: ok")
