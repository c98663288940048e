-- Which values of the game's state changed, kept as they change, so that a
-- turn, an undo and a save cost what the turn touched and not what the
-- world holds.
--
-- Two kinds of entries:
--   tracked  objects (rooms, things, passages): their fields move into a
--            private store and the object keeps a metatable, so every write
--            is seen; a field holding a table is counted as touched when
--            it is read, since the reader may change what is inside it.
--   watched  small tables (the game's variables, the libraries' own
--            state): compared whole at every commit.
--
-- A transaction is always open. commit() closes it and returns its delta
-- (the old value of every field that changed); revert(delta) takes a
-- committed delta back; rollback() drops the open one. The baseline is a
-- copy taken once; the fields that differ from it are known at all times,
-- so a save lists them without walking the world.
local changes = {}

local NIL = {}   -- stands for "the field was absent"

-- Tracked objects: proxy -> store, for pairs and next (below).
local stores = setmetatable({}, { __mode = "k" })

-- pairs and next see the fields of a tracked object (LuaJIT has no
-- __pairs): game code and the console walk objects as plain tables.
local raw_pairs, raw_next = pairs, next
function pairs(t)
  local s = stores[t]
  if s then return raw_next, s, nil end
  return raw_pairs(t)
end
function next(t, k)
  return raw_next(stores[t] or t, k)
end

-- The store behind a tracked object (for the libraries' own reads, which
-- must not count as touches), or the table itself.
function changes.raw(t) return stores[t] or t end

function changes.new(state)
  local copy, restore_into = state.copy, state.restore_into
  local T = {}
  local entries = {}    -- name -> { name, proxy, store, on_write }
  local watched = {}    -- name -> function returning the live table
  local base = {}       -- name -> copy at the baseline
  local committed = {}  -- watched name -> copy at the last commit
  local touched = {}    -- name -> { key -> old value (a copy) or NIL }
  local differs = {}    -- name -> { key -> true }: differs from the baseline

  local function is_data(v)
    local t = type(v)
    return t == "string" or t == "number" or t == "boolean" or t == "table"
  end

  -- Equality of data, as a save sees it: functions count as absent.
  local function equal(a, b, depth)
    a, b = stores[a] or a, stores[b] or b
    if not is_data(a) then a = nil end
    if not is_data(b) then b = nil end
    if a == b or (a ~= a and b ~= b) then return true end
    if type(a) ~= "table" or type(b) ~= "table" then return false end
    depth = (depth or 0) + 1
    if depth > 64 then error("tables nested too deep (a table that holds itself?)", 0) end
    for k, v in raw_pairs(a) do
      if not equal(v, b[k], depth) then return false end
    end
    for k, v in raw_pairs(b) do
      if a[k] == nil and is_data(v) then return false end
    end
    return true
  end
  T.equal = equal

  local function touch(e, k)
    local t = touched[e.name]
    if not t then
      t = {}
      touched[e.name] = t
    end
    if t[k] == nil then
      local old = e.store[k]
      if old == nil then t[k] = NIL else t[k] = copy(old, e.name) end
    end
  end

  -- Writes v (taken as it is) into a field, keeping the identity of a
  -- table that is there already.
  local function put(e, k, v)
    local old = e.store[k]
    if type(old) == "table" and type(v) == "table" then
      restore_into(old, v)
    else
      e.store[k] = v
    end
    if e.on_write then e.on_write(e.proxy, k, old, e.store[k]) end
  end

  -- One metatable for every tracked object (the JIT compiles its handlers
  -- once, not once per object).
  local entry_of = {}
  local proxy_meta = {
    __index = function(t, k)
      local e = entry_of[t]
      local v = e.store[k]
      if type(v) == "table" then touch(e, k) end
      return v
    end,
    __newindex = function(t, k, v)
      local e = entry_of[t]
      touch(e, k)
      local store = e.store
      local old = store[k]
      store[k] = v
      if e.on_write then e.on_write(t, k, old, v) end
    end,
  }

  -- Makes obj a tracked entry called name. on_write(obj, key, old, new) is
  -- told of every write (the libraries keep indexes with it).
  function T.track(name, obj, on_write)
    if entries[name] then error("the state entry '" .. name .. "' is tracked twice", 2) end
    local mt = getmetatable(obj)
    if mt ~= nil and type(mt) ~= "table" then
      error("'" .. name .. "' has a protected metatable, so its changes can't be kept", 2)
    end
    local store = {}
    for k, v in raw_next, obj do store[k] = v end
    for k in raw_next, store do obj[k] = nil end
    -- A table the author gave a metatable (defaults from a class) keeps it.
    if mt then setmetatable(store, mt) end
    local e = { name = name, proxy = obj, store = store, on_write = on_write }
    entries[name] = e
    entry_of[obj] = e
    stores[obj] = store
    setmetatable(obj, proxy_meta)
    return obj
  end

  -- get() returns the live table of a watched entry.
  function T.watch(name, get) watched[name] = get end

  function T.take_baseline()
    base, committed, touched, differs = {}, {}, {}, {}
    for name, e in raw_pairs(entries) do base[name] = copy(e.store, name) end
    for name, get in raw_pairs(watched) do
      base[name] = copy(get(), name)
      committed[name] = copy(get(), name)
    end
  end

  local function note_difference(name, k)
    local now = not equal(entries[name].store[k], base[name][k])
    local d = differs[name]
    if now then
      if not d then
        d = {}
        differs[name] = d
      end
      d[k] = true
    elseif d then
      d[k] = nil
      if raw_next(d) == nil then differs[name] = nil end
    end
  end

  -- Closes the open transaction: returns its delta.
  function T.commit()
    local delta = { fields = {}, watched = {} }
    for name, keys in raw_pairs(touched) do
      local e = entries[name]
      for k, old in raw_pairs(keys) do
        if old == NIL then old = nil end
        if not equal(e.store[k], old) then
          delta.fields[#delta.fields + 1] = { name, k, old }
          note_difference(name, k)
        end
      end
    end
    touched = {}
    for name, get in raw_pairs(watched) do
      local cur = get()
      if not equal(cur, committed[name]) then
        delta.watched[name] = committed[name]
        committed[name] = copy(cur, name)
      end
    end
    return delta
  end

  -- Drops the open transaction: every value it changed goes back.
  function T.rollback()
    for name, keys in raw_pairs(touched) do
      local e = entries[name]
      for k, old in raw_pairs(keys) do
        if old == NIL then old = nil end
        put(e, k, copy(old))
      end
    end
    touched = {}
    for name, get in raw_pairs(watched) do restore_into(get(), committed[name]) end
  end

  -- Takes a committed delta back (the open transaction must be empty:
  -- roll it back or commit it first).
  function T.revert(delta)
    for i = #delta.fields, 1, -1 do
      local f = delta.fields[i]
      put(entries[f[1]], f[2], copy(f[3]))
      note_difference(f[1], f[2])
    end
    for name, old in raw_pairs(delta.watched) do
      restore_into(watched[name](), old)
      committed[name] = copy(old)
    end
  end

  -- Every field that may differ from the baseline: those known to and
  -- those the open transaction touched.
  local function each_changed(f)
    for name, keys in raw_pairs(differs) do
      for k in raw_pairs(keys) do f(name, k) end
    end
    for name, keys in raw_pairs(touched) do
      local d = differs[name]
      for k in raw_pairs(keys) do
        if not (d and d[k]) then f(name, k) end
      end
    end
  end

  -- Writes inside the open transaction (so that it can be rolled back).
  local function set(e, k, v)
    touch(e, k)
    put(e, k, v)
  end

  -- Back to the baseline, inside the open transaction.
  function T.reset()
    local list = {}
    each_changed(function(name, k) list[#list + 1] = { name, k } end)
    for _, f in ipairs(list) do set(entries[f[1]], f[2], copy(base[f[1]][f[2]])) end
    for name, get in raw_pairs(watched) do restore_into(get(), copy(base[name])) end
  end

  -- The differences from the baseline, as a save holds them: paths to new
  -- values and the list of removed paths.
  function T.differences()
    local cur, old = {}, {}
    each_changed(function(name, k)
      if not cur[name] then cur[name], old[name] = {}, {} end
      cur[name][k] = entries[name].store[k]
      old[name][k] = base[name][k]
    end)
    for name, get in raw_pairs(watched) do
      cur[name], old[name] = get(), base[name]
    end
    return state.diff(cur, old)
  end

  -- Resets to the baseline and applies a save's differences, inside the
  -- open transaction. Paths to entries the game no longer has are ignored.
  function T.load(diff, removed)
    T.reset()
    local tree, fields = {}, {}
    local function mention(path)
      local keys = state.path_keys(path)
      if not keys or #keys < 2 then return end
      local name, k = keys[1], keys[2]
      if watched[name] then
        if tree[name] == nil then tree[name] = copy(base[name]) end
      elseif entries[name] then
        if tree[name] == nil then tree[name] = {} end
        if not fields[name] then fields[name] = {} end
        if not fields[name][k] then
          fields[name][k] = true
          tree[name][k] = copy(base[name][k])
        end
      end
    end
    for path in raw_pairs(diff) do mention(path) end
    for _, path in ipairs(removed) do mention(path) end
    state.apply(tree, diff, removed)
    for name, keys in raw_pairs(fields) do
      for k in raw_pairs(keys) do set(entries[name], k, tree[name][k]) end
    end
    for name, get in raw_pairs(watched) do
      if tree[name] ~= nil then restore_into(get(), tree[name]) end
    end
  end

  return T
end

return changes
