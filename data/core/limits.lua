-- The command-line options that change the limits the player puts on a
-- game (its time to answer and its memory), read the same way by the
-- window and by --replay; session.set_limits hands them to the engine.
local limits = {}

limits.HELP = [[
  --time-limit SECONDS  time a game may take to answer (default 5; 0: none)
  --memory-limit MB     memory a game may use (default 256; 0: none)]]

local OPTIONS = { ["--time-limit"] = "time", ["--memory-limit"] = "memory" }

function limits.is_option(name) return OPTIONS[name] ~= nil end

-- Adds option name with its value to the table t (for session.set_limits).
-- Returns t, or nil and why.
function limits.read(t, name, value)
  local n = tonumber(value)
  if not n or n ~= n or n < 0 or n > 1e6 then
    return nil, name .. " takes a number from 0 to 1000000"
  end
  local field = OPTIONS[name]
  t[field] = field == "memory" and n * 2 ^ 20 or n
  return t
end

return limits
