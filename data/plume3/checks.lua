-- plume3 checks made when the game starts: every definition mistake found
-- is reported with its file and line, all at once; ids given as objects
-- become ids; scenery lists, regions and hidden places are set up.
local P = ...

local function is_name(s) return type(s) == "string" and s:match("^[%a_][%w_]*$") ~= nil end

local function check_exits(id, o, label, bad)
  if o.exits ~= nil and type(o.exits) ~= "table" then bad(id, label .. ": exits must be a table") end
  for dir, e in pairs(type(o.exits) == "table" and o.exits or {}) do
    if not P.direction_names[dir] then
      bad(id, label .. ": '" .. tostring(dir) .. "' is not a direction (n, s, e, w, ne, nw, se, sw, u, d, in, out)")
    elseif type(e) == "string" then
      if is_name(e) and not P.is_room(e) then
        bad(id, label .. ": the exit " .. dir .. " leads to an unknown room '" .. e .. "'")
      end
    elseif type(e) == "table" then
      if type(e.door) == "table" then e.door = e.door.id end
      if type(e.to) == "table" then e.to = e.to.id end
      if not P.is_room(e.to) then
        bad(id, label .. ": the exit " .. dir .. " leads to an unknown room '" .. tostring(e.to) .. "'")
      end
      if e.door ~= nil and P.kinds[e.door] ~= "door" then
        bad(id, label .. ": the exit " .. dir .. " goes through an unknown door '" .. tostring(e.door) .. "'")
      end
    elseif type(e) ~= "function" then
      bad(id, label .. ": the exit " .. dir .. " must be a room id, a message, a table or a function")
    end
  end
end

local function make_scenery(id, o, label, bad)
  local list = {}
  for i, s in ipairs(type(o.scenery) == "table" and o.scenery or {}) do
    if type(s) ~= "table" or type(s[1]) ~= "string" then
      bad(id, label .. ": scenery entry " .. i .. " must be { \"words\", \"description\" }")
    else
      list[#list + 1] = { id = id .. "_scenery_" .. i, pseudo = true, scenery = true,
        name = s.name or s[1]:match("%S+$"), words = s[1], desc = s[2] }
    end
  end
  P.scenery[id] = list
end

-- Where a thing is: loc, or part_of / under / behind another thing.
local function place(id, o, label, bad)
  local how
  for _, field in ipairs({ "part_of", "under", "behind" }) do
    if o[field] ~= nil then
      if type(o[field]) == "table" then o[field] = o[field].id end
      if how then bad(id, label .. ": " .. how .. " and " .. field .. " can't both be given") end
      how = field
      if o.loc ~= nil and o.loc ~= o[field] then bad(id, label .. ": " .. field .. " and loc name different places") end
      if not P.objects[o[field]] then
        bad(id, label .. ": " .. field .. " names an unknown thing '" .. tostring(o[field]) .. "'")
      end
      o.loc = o[field]
    end
  end
  if how == "under" or how == "behind" then
    o.hidden = how
    o[how] = nil
  end
  if how == "part_of" then o.fixed = true end
end

-- Region members: its rooms, and the rooms of regions it holds.
local function region_members(bad)
  local function collect(id, set, path)
    if path[id] then
      bad(id, "region '" .. id .. "' holds itself")
      return
    end
    path[id] = true
    for _, r in ipairs(type(P.regions[id].rooms) == "table" and P.regions[id].rooms or {}) do
      r = P.id_of(r)
      if P.is_room(r) then
        set[r] = true
      elseif P.regions[r] then
        collect(r, set, path)
      else
        bad(id, "region '" .. id .. "' names an unknown room or region '" .. tostring(r) .. "'")
      end
    end
    path[id] = nil
  end
  for _, id in ipairs(P.region_order) do
    if type(P.regions[id].rooms) ~= "table" then bad(id, "region '" .. id .. "' needs rooms = { ... }") end
    local set = {}
    collect(id, set, {})
    P.members[id] = set
  end
end

local function check_topics(id, o, label, bad)
  if o.topics == nil then return end
  if type(o.topics) ~= "table" then
    bad(id, label .. ": topics must be a list of { \"words\", reply }")
    return
  end
  for i, e in ipairs(o.topics) do
    local words, reply
    if type(e) == "table" then words, reply = P.topic_entry_parts(e) end
    if type(e) ~= "table" or (type(words) ~= "string" and e.about == nil) then
      bad(id, label .. ": topic " .. i .. " needs words or about = \"id\"")
    elseif reply == nil then
      bad(id, label .. ": topic " .. i .. " needs a reply")
    else
      local about = type(e.about) == "table" and e.about.id == nil and e.about or { e.about }
      for _, a in ipairs(about) do
        if not P.objects[P.id_of(a)] then bad(id, label .. ": topic " .. i .. " is about an unknown thing '" .. tostring(P.id_of(a)) .. "'") end
      end
    end
  end
end

local function check_dialogs(bad)
  for id, d in pairs(P.dialogs) do
    if type(d.nodes) ~= "table" or d.nodes.start == nil then
      bad(id, "dialog '" .. id .. "' needs nodes = { start = { ... } }")
    else
      for node_id, node in pairs(d.nodes) do
        for i, c in ipairs(type(node) == "table" and node.choices or {}) do
          if type(c[1]) ~= "string" and type(c[1]) ~= "function" then
            bad(id, "dialog '" .. id .. "', node " .. node_id .. ", choice " .. i .. " needs a label")
          elseif c.go and d.nodes[c.go] == nil then
            bad(id, "dialog '" .. id .. "', node " .. node_id .. ", choice " .. i ..
              " goes to an unknown node '" .. tostring(c.go) .. "'")
          end
        end
      end
    end
  end
end

function P.validate(g)
  local problems = {}
  local function bad(id, text)
    problems[#problems + 1] = (id and P.where[id] or g.where or "main3.lua") .. ": " .. text
  end
  if g.start == nil then
    bad(nil, "plume.game{...} needs start = \"<room id>\"")
  elseif not P.is_room(g.start) then
    bad(nil, "the start room '" .. tostring(g.start) .. "' is not a room")
  end
  region_members(bad)
  for _, id in ipairs(P.order) do
    local o, kind = P.objects[id], P.kinds[id]
    local label = kind .. " '" .. id .. "'"
    -- An object given where an id is expected counts as its id.
    for _, field in ipairs({ "loc", "key", "talk" }) do
      if type(o[field]) == "table" and o[field].id then o[field] = o[field].id end
    end
    if kind == "room" then
      check_exits(id, o, label, bad)
      if o.scenery ~= nil then make_scenery(id, o, label, bad) end
    elseif kind == "door" then
      local b = o.between
      if type(b) ~= "table" or #b ~= 2 then
        bad(id, label .. ": between = { \"room\", \"room\" } is needed")
      else
        for i = 1, 2 do
          if type(b[i]) == "table" then b[i] = b[i].id end
          if not P.is_room(b[i]) then bad(id, label .. ": between names an unknown room '" .. tostring(b[i]) .. "'") end
        end
      end
    elseif kind == "backdrop" then
      if o.rooms == nil and not o.everywhere then bad(id, label .. ": rooms = { ... } or everywhere = true is needed") end
      for i, r in ipairs(type(o.rooms) == "table" and o.rooms or {}) do
        r = P.id_of(r)
        o.rooms[i] = r
        if not P.is_room(r) and not P.regions[r] then bad(id, label .. ": rooms names an unknown room or region '" .. tostring(r) .. "'") end
      end
    elseif id ~= "player" then
      place(id, o, label, bad)
      if o.loc ~= nil then
        if o.loc ~= "player" and not P.objects[o.loc] then
          bad(id, label .. " is in an unknown place '" .. tostring(o.loc) .. "'")
        elseif o.loc == id then
          bad(id, label .. " is inside itself")
        end
      end
    end
    if o.key ~= nil and not P.objects[o.key] then bad(id, label .. ": unknown key '" .. tostring(o.key) .. "'") end
    if o.talk ~= nil and not P.dialogs[o.talk] then bad(id, label .. ": unknown dialogue '" .. tostring(o.talk) .. "'") end
    check_topics(id, o, label, bad)
    if o.name == nil and kind ~= "room" then o.name = id:gsub("_", " ") end
  end
  check_dialogs(bad)
  for _, p in ipairs(P.pattern_problems) do problems[#problems + 1] = p end
  if #problems > 0 then error(table.concat(problems, "\n"), 0) end
end
