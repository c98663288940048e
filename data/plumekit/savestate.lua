-- Game state as plain data: deep copies that leave functions out, the
-- differences between a state and its baseline, and a save-file text that
-- is read back by a parser of plain data (nothing in a save file is run).
local state = {}

local MAX_DEPTH = 64

local function is_data_key(k)
  local t = type(k)
  return t == "string" or (t == "number" and k == k and k ~= math.huge and k ~= -math.huge)
end

local function is_data_value(v)
  local t = type(v)
  return t == "string" or t == "number" or t == "boolean" or t == "table"
end

-- Copies the data of v: functions, userdata and threads are left out.
-- `where` names the place for the error raised on a cycle.
function state.copy(v, where, depth)
  if type(v) ~= "table" then return v end
  depth = (depth or 0) + 1
  if depth > MAX_DEPTH then
    error((where or "state") .. ": tables nested too deep (a table that holds itself?)", 0)
  end
  local out = {}
  for k, x in pairs(v) do
    if is_data_key(k) and is_data_value(x) then out[k] = state.copy(x, where, depth) end
  end
  return out
end

-- Paths: keys joined with ".", a number key written as #N, and "\" before
-- a ".", a "\" or a leading "#" inside a string key.
local function encode_key(k)
  if type(k) == "number" then return "#" .. string.format("%.17g", k):gsub("%.", "\\.") end
  k = k:gsub("[\\%.]", "\\%0")
  if k:sub(1, 1) == "#" then k = "\\" .. k end
  return k
end

function state.path_text(keys)
  local parts = {}
  for i, k in ipairs(keys) do parts[i] = encode_key(k) end
  return table.concat(parts, ".")
end

-- Returns the list of keys, or nil for a malformed path.
function state.path_keys(text)
  local keys, cur, i, n = {}, {}, 1, #text
  local numeric = false
  local function finish()
    local s = table.concat(cur)
    if numeric then
      local v = tonumber(s)
      if not v then return false end
      keys[#keys + 1] = v
    else
      keys[#keys + 1] = s
    end
    cur, numeric = {}, false
    return true
  end
  local at_start = true
  while i <= n do
    local c = text:sub(i, i)
    if c == "\\" then
      cur[#cur + 1] = text:sub(i + 1, i + 1)
      i = i + 2
    elseif c == "." then
      if not finish() then return nil end
      at_start = true
      i = i + 1
      goto continue
    elseif c == "#" and at_start then
      numeric = true
      i = i + 1
    else
      cur[#cur + 1] = c
      i = i + 1
    end
    at_start = false
    ::continue::
  end
  if not finish() then return nil end
  return keys
end

local function same_leaf(a, b)
  return a == b or (a ~= a and b ~= b)
end

-- Writes into `changes` (path text -> new value) and `removed` (list of
-- path texts) what differs between cur and base.
local function diff_into(cur, base, keys, changes, removed, depth)
  if depth > MAX_DEPTH then
    error(state.path_text(keys) .. ": tables nested too deep (a table that holds itself?)", 0)
  end
  for k, v in pairs(cur) do
    if is_data_key(k) and is_data_value(v) then
      local b = base[k]
      keys[#keys + 1] = k
      if type(v) == "table" and type(b) == "table" then
        diff_into(v, b, keys, changes, removed, depth + 1)
      elseif not same_leaf(v, b) then
        changes[state.path_text(keys)] = state.copy(v, state.path_text(keys))
      end
      keys[#keys] = nil
    end
  end
  for k, _ in pairs(base) do
    local v = cur[k]
    if v == nil or not is_data_value(v) then
      keys[#keys + 1] = k
      removed[#removed + 1] = state.path_text(keys)
      keys[#keys] = nil
    end
  end
end

-- cur may reference live tables (functions inside are skipped); base is a
-- plain copy. Returns changes, removed.
function state.diff(cur, base)
  local changes, removed = {}, {}
  diff_into(cur, base, {}, changes, removed, 1)
  table.sort(removed)
  return changes, removed
end

-- Applies changes and removals to `tree` (a copy of the baseline) in place.
-- Paths that no longer lead anywhere (a newer game dropped that object)
-- are ignored.
function state.apply(tree, changes, removed)
  local function walk(keys, create)
    local t = tree
    for i = 1, #keys - 1 do
      local nxt = t[keys[i]]
      if type(nxt) ~= "table" then
        if not create then return nil end
        nxt = {}
        t[keys[i]] = nxt
      end
      t = nxt
    end
    return t, keys[#keys]
  end
  -- Shorter paths first so that a replaced table is in place before any
  -- change below it.
  local paths = {}
  for p in pairs(changes) do paths[#paths + 1] = p end
  table.sort(paths, function(a, b) return #a < #b or (#a == #b and a < b) end)
  for _, p in ipairs(paths) do
    local keys = state.path_keys(p)
    if keys and #keys > 0 then
      -- Only create missing parents below a top-level entry that exists.
      if tree[keys[1]] ~= nil or #keys == 1 then
        local t, k = walk(keys, true)
        t[k] = state.copy(changes[p])
      end
    end
  end
  for _, p in ipairs(removed or {}) do
    local keys = state.path_keys(p)
    if keys and #keys > 0 then
      local t, k = walk(keys, false)
      if t then t[k] = nil end
    end
  end
  return tree
end

-- Writes data into a live table in place: functions stay, table identity
-- stays, data fields absent from `data` go.
function state.restore_into(live, data, depth)
  depth = (depth or 0) + 1
  for k, v in pairs(live) do
    if data[k] == nil and is_data_key(k) then
      if type(v) == "table" and depth < MAX_DEPTH then
        state.restore_into(v, {}, depth)
      elseif is_data_value(v) then
        live[k] = nil
      end
    end
  end
  for k, v in pairs(data) do
    local cur = live[k]
    if type(v) == "table" and type(cur) == "table" then
      state.restore_into(cur, v, depth)
    else
      live[k] = state.copy(v)
    end
  end
end

-- Serialising --------------------------------------------------------------

local function quote(s)
  return '"' .. s:gsub('[%c"\\]', function(c)
    if c == "\n" then return "\\n" end
    if c == "\t" then return "\\t" end
    if c == '"' or c == "\\" then return "\\" .. c end
    return string.format("\\%03d", c:byte())
  end) .. '"'
end

local function number_text(v)
  if v ~= v then return "0" end   -- NaN has no text form
  if v == math.huge then return "1e999" end
  if v == -math.huge then return "-1e999" end
  if v == math.floor(v) and math.abs(v) < 2 ^ 53 then return string.format("%d", v) end
  return string.format("%.17g", v)
end

local function sorted_keys(t)
  local keys = {}
  for k in pairs(t) do
    if is_data_key(k) then keys[#keys + 1] = k end
  end
  table.sort(keys, function(a, b)
    local ta, tb = type(a), type(b)
    if ta ~= tb then return ta == "number" end
    return a < b
  end)
  return keys
end

local function write_value(out, v, indent)
  local t = type(v)
  if t == "string" then out[#out + 1] = quote(v)
  elseif t == "number" then out[#out + 1] = number_text(v)
  elseif t == "boolean" then out[#out + 1] = tostring(v)
  elseif t == "table" then
    local keys = sorted_keys(v)
    if #keys == 0 then out[#out + 1] = "{}"; return end
    out[#out + 1] = "{\n"
    local inner = indent .. "  "
    for _, k in ipairs(keys) do
      local x = v[k]
      if is_data_value(x) then
        out[#out + 1] = inner
        if type(k) == "string" and k:match("^[%a_][%w_]*$") then
          out[#out + 1] = k
        else
          out[#out + 1] = "["
          write_value(out, k, inner)
          out[#out + 1] = "]"
        end
        out[#out + 1] = " = "
        write_value(out, x, inner)
        out[#out + 1] = ",\n"
      end
    end
    out[#out + 1] = indent .. "}"
  else
    out[#out + 1] = "false"
  end
end

function state.serialise(v)
  local out = {}
  write_value(out, v, "")
  return table.concat(out)
end

-- Reading plain data ------------------------------------------------------

local escapes = { n = "\n", t = "\t", r = "\r", a = "\a", b = "\b", f = "\f", v = "\v",
  ["\\"] = "\\", ['"'] = '"', ["'"] = "'", ["\n"] = "\n" }

-- Parses text holding `[return] VALUE` where VALUE is made of strings,
-- numbers, booleans and table constructors. Returns the value, or nil and
-- a message naming the line. Nothing is compiled or run.
function state.parse(text)
  local pos, line = 1, 1
  local n = #text

  local function fail(msg)
    error({ parse_error = "line " .. line .. ": " .. msg }, 0)
  end

  local function skip_space()
    while pos <= n do
      local c = text:sub(pos, pos)
      if c == "\n" then line = line + 1; pos = pos + 1
      elseif c:match("%s") then pos = pos + 1
      elseif text:sub(pos, pos + 1) == "--" then
        local e = text:find("\n", pos, true)
        pos = e or n + 1
      else break end
    end
  end

  local function peek()
    skip_space()
    return text:sub(pos, pos)
  end

  local function read_string(q)
    pos = pos + 1
    local buf = {}
    while true do
      if pos > n then fail("unfinished string") end
      local c = text:sub(pos, pos)
      if c == q then pos = pos + 1; break end
      if c == "\n" then fail("unfinished string") end
      if c == "\\" then
        local e = text:sub(pos + 1, pos + 1)
        if e:match("%d") then
          local digits = text:match("^%d%d?%d?", pos + 1)
          local code = tonumber(digits)
          if code > 255 then fail("escape too large") end
          buf[#buf + 1] = string.char(code)
          pos = pos + 1 + #digits
        elseif escapes[e] then
          if e == "\n" then line = line + 1 end
          buf[#buf + 1] = escapes[e]
          pos = pos + 2
        else
          fail("bad escape in a string")
        end
      else
        buf[#buf + 1] = c
        pos = pos + 1
      end
    end
    return table.concat(buf)
  end

  local function read_number()
    local s = text:match("^%-?0[xX]%x+", pos) or text:match("^%-?%d*%.?%d*[eE][%+%-]?%d+", pos)
      or text:match("^%-?%d*%.?%d*", pos)
    local v = tonumber(s)
    if not v then fail("malformed number") end
    pos = pos + #s
    return v
  end

  local read_value

  local function read_table(depth)
    if depth > MAX_DEPTH then fail("tables nested too deep") end
    pos = pos + 1
    local t, index = {}, 1
    while true do
      local c = peek()
      if c == "}" then pos = pos + 1; return t end
      local key, value
      if c == "[" then
        pos = pos + 1
        key = read_value(depth)
        if type(key) == "table" or type(key) == "boolean" or key ~= key then fail("a key must be a string or a number") end
        if peek() ~= "]" then fail("']' expected") end
        pos = pos + 1
        if peek() ~= "=" then fail("'=' expected") end
        pos = pos + 1
        value = read_value(depth)
      else
        local name = text:match("^[%a_][%w_]*", pos)
        local after = name and text:match("^%s*=", pos + #name)
        if name and after and name ~= "true" and name ~= "false" then
          pos = pos + #name
          peek()
          pos = pos + 1
          key = name
          value = read_value(depth)
        else
          key = index
          index = index + 1
          value = read_value(depth)
        end
      end
      t[key] = value
      c = peek()
      if c == "," or c == ";" then pos = pos + 1
      elseif c ~= "}" then fail("',' or '}' expected") end
    end
  end

  read_value = function(depth)
    local c = peek()
    if c == "{" then return read_table(depth + 1) end
    if c == '"' or c == "'" then return read_string(c) end
    if c:match("[%d%.%-]") then return read_number() end
    local word = text:match("^[%a_][%w_]*", pos)
    if word == "true" then pos = pos + 4; return true end
    if word == "false" then pos = pos + 5; return false end
    if word then fail("'" .. word .. "' is not plain data") end
    if c == "" then fail("value expected") end
    fail("'" .. c .. "' is not plain data")
  end

  local ok, result = pcall(function()
    if text:sub(1, 1) == "\27" then fail("a compiled chunk is not plain data") end
    skip_space()
    if text:match("^return[^%w_]", pos) then pos = pos + 6 end
    local v = read_value(0)
    skip_space()
    if pos <= n then fail("'" .. text:sub(pos, pos + 9) .. "' after the data") end
    return v
  end)
  if ok then return result end
  if type(result) == "table" and result.parse_error then return nil, result.parse_error end
  return nil, tostring(result)
end

return state
