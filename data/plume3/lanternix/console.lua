-- The console of trusted (debug) mode: the command "@lua CODE" runs CODE
-- in the engine state and answers with its results as plain text.
local format = string.format

-- A value as text for the console: tables show their fields (one a line
-- at the top, inline below), functions and other objects their kind.
local function inspect(v, depth, seen)
  local t = type(v)
  if t == "string" then
    if #v > 300 then v = v:sub(1, 300) .. "..." end
    return (format("%q", v):gsub("\\\n", "\\n"))
  end
  if t ~= "table" then return tostring(v) end
  if seen[v] then return "{...}" end
  if depth >= 3 then return "{...}" end
  seen[v] = true
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b)
    if type(a) == type(b) and (type(a) == "number" or type(a) == "string") then return a < b end
    return type(a) < type(b)
  end)
  local parts = {}
  for i, k in ipairs(keys) do
    if i > 60 then parts[#parts + 1] = "..." break end
    local key = (type(k) == "string" and k:match("^[%a_][%w_]*$")) and k or ("[" .. inspect(k, 3, seen) .. "]")
    parts[#parts + 1] = key .. " = " .. inspect(v[k], depth + 1, seen)
  end
  seen[v] = nil
  if #parts == 0 then return "{}" end
  if depth == 0 then return "{\n  " .. table.concat(parts, ",\n  ") .. ",\n}" end
  return "{ " .. table.concat(parts, ", ") .. " }"
end

-- Runs one console line: an expression shows its values, a statement
-- runs. Returns the text and whether it ran without an error.
local function console(code)
  local chunk = loadstring("return " .. code, "=console")
  if not chunk then
    local err
    chunk, err = loadstring(code, "=console")
    if not chunk then return "error: " .. tostring(err), false end
  end
  local results = { xpcall(chunk, function(e) return debug.traceback(tostring(e), 2) end) }
  if not results[1] then return "error: " .. tostring(results[2]), false end
  local n = table.maxn(results)
  if n <= 1 then return "ok", true end
  local parts = {}
  for i = 2, n do parts[#parts + 1] = inspect(results[i], 0, {}) end
  return table.concat(parts, ", "), true
end

-- Puts the console in front of the library's command method.
return function(iface)
  if type(iface) ~= "table" or type(iface.cmd) ~= "function" then return end
  local library_cmd = iface.cmd
  iface.cmd = function(self, text, ...)
    if type(text) == "string" and text:sub(1, 5) == "@lua " then return console(text:sub(6)) end
    return library_cmd(self, text, ...)
  end
end
