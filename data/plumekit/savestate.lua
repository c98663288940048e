-- Game state as plain data: deep copies that leave functions out and the
-- differences between a state and its baseline. Save files hold them as
-- plain data (plaindata.lua).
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

return state
