-- Lanternix front end: the module the host loads. Reads the command line,
-- sets the player up and runs its event loop (see app.lua).
local core = {}

local app
local tool -- a command-line tool run instead of the player (--replay)

function core.init()
  for i = 2, #ARGS do
    if ARGS[i] == "--replay" then
      tool = require("replay")
      return
    elseif ARGS[i] == "--game-info" then
      tool = require("info_check")
      return
    end
  end
  app = require("app")
  core.started = app.init(ARGS)
end

function core.run()
  if tool then return tool.main(ARGS) end
  if core.started then app.run() end
end

-- The engine-side script (lanternix.lua) asks the front end through the
-- core module (docs/frontend-services.md).
function core.engine_query(key)
  if tool then return tool.engine_query(key) end
  return app and app.engine_query(key)
end

function core.engine_service(name, text)
  if tool then return tool.engine_service(name, text) end
  return app and app.engine_service(name, text)
end

-- A failure that escaped the player's own error handling: keep the game's
-- progress if at all possible.
function core.on_error()
  if app then pcall(app.on_failure) end
end

return core
