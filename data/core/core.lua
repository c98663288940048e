-- Lanternix front end: the module the host loads. Reads the command line,
-- sets the player up and runs its event loop (see app.lua).
local core = {}

local app

function core.init()
  app = require("app")
  core.started = app.init(ARGS)
end

function core.run()
  if core.started then app.run() end
end

-- The engine-side script (lanternix.lua) asks the front end through the
-- core module: engine_query("savedir" | "markup" | "theme") and
-- engine_service("title" | "speak", text).
function core.engine_query(key)
  return app and app.engine_query(key)
end

function core.engine_service(name, text)
  return app and app.engine_service(name, text)
end

-- A failure that escaped the player's own error handling: keep the game's
-- progress if at all possible.
function core.on_error(err)
  local s = app and app.state
  if s and s.session then pcall(function() s.session:close() end) end
end

return core
