-- lanternix --game-info GAME: what the game's game.info tells, checked as
-- the library reads it (lanternix-pack runs this before packing a game).
-- Prints the fields; a problem goes to standard error and makes the exit
-- status 1. A game without a game.info is fine.
local library = require("library")
local storage = require("storage")
local utf = require("utf")
local gameinfo = require("gameinfo")

local info_check = {}

info_check.USAGE = "Usage: lanternix --game-info GAME"

local ORDER = { "title", "author", "blurb", "cover", "version" }

function info_check.main(args)
  local path
  for i = 2, #args do
    if args[i] ~= "--game-info" then path = path or args[i] end
  end
  if not path then
    io.stderr:write(info_check.USAGE, "\n")
    os.exit(2, true)
  end
  path = storage.absolute(path)
  if not library.is_game(path) then
    io.stderr:write("lanternix: not a game: ", utf.visible(path), "\n")
    os.exit(2, true)
  end
  local info, problems = library.read_info(path)
  if not info and not problems then
    local present = library.info_time(path) ~= nil and not path:lower():match("%.gpk$")
    if present then problems = { gameinfo.FILE .. " can not be read" }
    else print("no " .. gameinfo.FILE) return end
  end
  problems = problems or {}
  for _, k in ipairs(ORDER) do
    if info and info[k] then print(k .. ": " .. utf.visible(info[k])) end
  end
  if info and info.cover then
    local pic, why = library.cover_picture(path, info.cover)
    if not pic then problems[#problems + 1] = why end
  end
  for _, p in ipairs(problems) do io.stderr:write("lanternix: ", gameinfo.FILE, ": ", utf.visible(p), "\n") end
  if #problems > 0 then os.exit(1, true) end
end

-- No game runs: the engine-side script gets no answers.
function info_check.engine_query() return nil end
function info_check.engine_service() return nil end

return info_check
