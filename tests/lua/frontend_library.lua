-- The library lists a game once, however it was reached: a game played
-- through a linked folder and found again in the games folder is one entry.
local library = require("library")
local storage = require("storage")

local support = require("support")

local root = support.tmpdir()
assert(system.mkdir(root .. "/games") and system.mkdir(root .. "/games/tale"))
support.write(root .. "/games/tale/main3.lua", "-- a game\n")
assert(os.execute("ln -s '" .. root .. "/games' '" .. root .. "/linked'") == 0)

local index = { games = {} }
library.played(index, storage.absolute(root .. "/linked/tale/"), { title = "The Tale" })
local list = library.entries(library.scan({ root .. "/linked", root .. "/games" }), index)
assert(#list == 1, "one entry for one game, got " .. #list)
assert(list[1].title == "The Tale" and list[1].played, "the entry keeps what the game told")
assert(storage.absolute(root .. "/linked/../games/tale") == list[1].path, "paths are canonical")
assert(storage.absolute("/no/such/path") == "/no/such/path", "missing paths stay as given")
support.remove_tree(root)
print("frontend_library: ok")
