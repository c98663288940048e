-- Shared by the author-tool tests (real_tools_*.lua): starting the player
-- on a game, fixture games written into a fresh folder, and lanternix
-- --replay run as a separate process.
local drive = require("drive")
local storage = require("storage")

local support = { drive = drive, app = drive.app }

support.binary = assert(os.getenv("LANTERNIX_BINARY_DIR"), "LANTERNIX_BINARY_DIR is not set")

-- The tools need fonts, input and the engine; a build without them fails
-- here with a clear message.
function support.start(...)
  local font = gfx.font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12) ~= nil
  local engine = parlour.init("/nonexistent/game") == false
  collectgarbage()
  assert(font and engine and testhost, "this build lacks fonts, input or the engine")
  assert(support.app.init({ "lanternix", ... }), "the player did not start")
  support.app.pump()
  return drive.state
end

-- A new folder in the test's own home, which the next run removes.
local made = 0
function support.tmpdir()
  made = made + 1
  local d = assert(os.getenv("HOME"), "HOME is not set") .. "/work-" .. made
  assert(storage.mkdir_p(d))
  return d
end

-- Writes the files of a game ({ ["main3.lua"] = text, ... }) into dir.
function support.write_game(dir, files)
  for name, text in pairs(files) do assert(storage.write_file(storage.join(dir, name), text)) end
  return dir
end

-- The transcript lanternix --replay gives for commands (a list) with seed.
function support.replay(game, commands, seed)
  local dir = support.tmpdir()
  local list = storage.join(dir, "commands.txt")
  assert(storage.write_file(list, table.concat(commands, "\n") .. "\n"))
  local p = io.popen(string.format("'%s/lanternix' --replay '%s' --seed %d '%s'", support.binary, list, seed, game))
  local text = p:read("*a")
  p:close()
  return text
end

-- Plain text of the input blocks of the transcript view, in order.
function support.inputs()
  local out = {}
  for _, b in ipairs(drive.state.tr.blocks) do
    if b.role == "input" then
      local t = {}
      for _, r in ipairs(b.runs or {}) do t[#t + 1] = r.text end
      out[#out + 1] = table.concat(t)
    end
  end
  return out
end

return support
