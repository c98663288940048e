-- The link to the player's front end: the raw core_eval, kept here (the
-- protection takes the global away from untrusted games), the front end's
-- answers and services, and the services games get (lanternix.title,
-- lanternix.speak, lanternix.theme). Game text reaches the host only as a
-- quoted string literal inside host code, never as code. What the front
-- end answers is described in docs/frontend-services.md.
local raw_eval = core_eval
local format, type, pcall, error, tostring, select = string.format, type, pcall, error, tostring, select
local concat = table.concat
local stderr = io.stderr
local stderr_write = stderr.write

local link = {}

-- Runs host code and returns its first value.
function link.host(code)
  if type(raw_eval) ~= "function" then return nil end
  local ok, done, value = pcall(raw_eval, code)
  if ok and done then return value end
  return nil
end
local host = link.host

-- The front end's answer to a question (core.engine_query), or nil.
function link.ask(key)
  return host(format("local c = package.loaded.core if type(c) == 'table' and " ..
    "type(c.engine_query) == 'function' then return c.engine_query(%q) end", key))
end

-- Asks the front end for a service (core.engine_service); when it has no
-- such function, the host code fallback (a format with the text) runs.
function link.service(name, text, fallback)
  text = tostring(text == nil and "" or text)
  return host(format("local c = package.loaded.core if type(c) == 'table' and " ..
    "type(c.engine_service) == 'function' then return c.engine_service(%q, %q) end %s",
    name, text, fallback and format(fallback, text) or ""))
end
local service = link.service

-- An error the library caught, stored as the engine's last error.
function link.report(msg)
  host(format("if parlour and parlour.error then parlour.error(%q) end", tostring(msg)))
end

-- The game's print: to the front end (the replay keeps it apart from the
-- transcript), or to standard error when the front end does not take it.
function link.print(...)
  local parts = {}
  for i = 1, select("#", ...) do
    local text = tostring((select(i, ...)))
    if type(text) ~= "string" then error("'tostring' must return a string to 'print'", 2) end
    parts[i] = text
  end
  local text = concat(parts, "\t") .. "\n"
  if service("output", text) ~= true then stderr_write(stderr, text) end
end

-- What games may ask of the player.
function link.services(trusted)
  return {
    title = function(text) service("title", text, "if system and system.title then system.title(%q) end") end,
    speak = function(text) service("speak", text, "if system and system.speak then system.speak(%q) end") end,
    theme = function()
      local t = link.ask("theme")
      if type(t) == "string" then return t end
    end,
    trusted = trusted,
  }
end

return link
