-- plume3 descriptions: rooms (heading, text, what is in them, exits),
-- listings of things with what they hold, and the start and help texts.
local P = ...
local markup = P.markup
local esc, link, tag, join = markup.esc, markup.link, markup.tag, markup.join

-- Things in o that a listing names: not scenery, hidden or parts, and not
-- those still at their initial place with an initial text (shown apart).
local function listable_contents(o)
  local list = {}
  for _, c in ipairs(P.visible_contents(o.id)) do
    if not c.scenery and not (c.initial and not c.moved) then list[#list + 1] = c end
  end
  return list
end

local function are(n) return n == 1 and "is" or "are" end

-- "a box (in which is a coin)" and the like.
function P.listed(o)
  local text = P.object_link(o)
  local notes = {}
  if o.lit and o.loc == "player" then notes[#notes + 1] = "providing light" end
  if o.worn then notes[#notes + 1] = "being worn" end
  if o.container and o.openable and not o.open and not o.transparent then notes[#notes + 1] = "closed" end
  if P.shows_contents(o) and (o.container or o.supporter) then
    local inner = {}
    for _, c in ipairs(listable_contents(o)) do inner[#inner + 1] = P.listed(c) end
    if #inner > 0 then
      notes[#notes + 1] = (o.supporter and "on which " or "in which ") .. are(#inner) .. " " .. P.list_words(inner)
    end
  end
  if #notes > 0 then text = text .. " (" .. table.concat(notes, "; ") .. ")" end
  return text
end

function P.listed_all(list)
  local items = {}
  for _, o in ipairs(list) do items[#items + 1] = P.listed(o) end
  return P.list_words(items)
end

-- Exits --------------------------------------------------------------------

-- The room an exit leads to, when it is a plain one (for the exit list).
function P.exit_target(exit)
  if type(exit) == "string" and P.is_room(exit) then return exit end
  if type(exit) == "table" and P.is_room(exit.to) then return exit.to end
end

-- True when an exit is shown in lists: it leads somewhere, is not hidden
-- and its `when` holds.
function P.exit_shown(r, exit)
  if type(exit) == "function" then return true end
  if not P.exit_target(exit) then return false end
  if type(exit) == "table" then
    if exit.hidden then return false end
    if exit.when ~= nil and not P.call_handler(r, "when of an exit", exit.when, { verb = "look" }) then
      return false
    end
  end
  return true
end

-- Links to the directions the player can see a way out.
function P.exit_links(r)
  local items = {}
  local exits = P.raw(r).exits
  if type(exits) ~= "table" then return items end
  for _, dir in ipairs(P.direction_order) do
    local e = exits[dir]
    if e ~= nil and P.exit_shown(r, e) then items[#items + 1] = link(P.direction_names[dir]) end
  end
  return items
end

local function exits_text(r)
  if r.hide_exits then return nil end
  local items = P.exit_links(r)
  if #items == 0 then return nil end
  return P.msg("exits", nil, { list = P.list_words(items) })
end

-- Rooms --------------------------------------------------------------------

-- The sentence about what is on a scenery supporter (or in an open
-- scenery container, or on something described in prose), and the
-- initial texts of what is there.
local function holder_paragraphs(o, parts)
  if not (o.supporter or P.is_open_container(o)) then return end
  local inner = {}
  for _, c in ipairs(P.visible_contents(o.id)) do
    if c.initial and not c.moved then
      parts[#parts + 1] = P.text(c.initial, c)
    elseif not c.scenery then
      inner[#inner + 1] = P.listed(c)
    end
  end
  if #inner > 0 then
    parts[#parts + 1] = P.msg(o.supporter and "on_scenery" or "in_scenery", { noun = o },
      { list = P.list_words(inner), is_list = are(#inner) })
  end
end

-- What a room holds, after its text: initial texts, prose written by
-- `describe` hooks, what lies on scenery, people, then the rest listed.
local function room_listing(r, parts)
  local plain, people = {}, {}
  for _, o in ipairs(P.visible_contents(r.id)) do
    local prose = o.describe ~= nil and P.text(o.describe, o) or nil
    if prose then
      parts[#parts + 1] = prose
      holder_paragraphs(o, parts)
    elseif o.scenery then
      holder_paragraphs(o, parts)
    elseif o.initial and not o.moved then
      parts[#parts + 1] = P.text(o.initial, o)
      holder_paragraphs(o, parts)
    elseif P.is_person(o) then
      people[#people + 1] = P.text(o.here, o) or
        (P.object_link(o, P.capital(P.a(o))) .. " " .. (o.plural and "are" or "is") .. " here.")
    else
      plain[#plain + 1] = o
      -- Things on a listed supporter that keep their initial text.
      if o.supporter or P.is_open_container(o) then
        for _, c in ipairs(P.visible_contents(o.id)) do
          if c.initial and not c.moved then parts[#parts + 1] = P.text(c.initial, c) end
        end
      end
    end
  end
  for _, t in ipairs(people) do parts[#parts + 1] = t end
  if #plain > 0 then
    local text = r.describe ~= nil and P.text(r.describe, r, plain) or nil
    parts[#parts + 1] = text or P.msg("you_see_here", nil, { list = P.listed_all(plain) })
  end
end

-- full: the room's text is shown; otherwise the room description mode
-- decides (brief: first visits only; superbrief: never).
function P.room_description(r, full)
  local heading = esc(P.name(r))
  local seat = P.lib.seat and P.objects[P.lib.seat]
  if seat then heading = heading .. " (" .. (seat.supporter and "on " or "in ") .. P.the(seat) .. ")" end
  local parts = { tag("h", heading) }
  if full then parts[#parts + 1] = P.text(r.desc, r) end
  room_listing(r, parts)
  parts[#parts + 1] = exits_text(r)
  return join(parts)
end

function P.dark_description()
  return join({ tag("h", esc(P.msg("dark_name"))), P.msg("dark") })
end

-- The room as "look" shows it (first: the player has just arrived for the
-- first time; nil for an explicit look, which is always full).
function P.look_text(first)
  local room_id = P.objects.player.loc
  if not P.is_lit(room_id) then return P.dark_description() end
  local full = true
  if first ~= nil then
    local mode = P.lib.mode
    full = mode == "verbose" or (mode == "brief" and first)
  end
  return P.room_description(P.objects[room_id], full)
end

function P.place_name()
  local room_id = P.objects.player.loc
  if not P.is_lit(room_id) then return P.msg("dark_name") end
  return P.name(P.objects[room_id])
end

function P.start_text()
  local g = P.game
  local parts = { markup.banner(g) }
  parts[#parts + 1] = P.text(g.intro, g)
  parts[#parts + 1] = P.look_text()
  return join(parts)
end

function P.help_text()
  local g = P.game
  local custom = P.text(g.help, g)
  return join({ custom,
    "Type commands such as " .. link("look") .. ", " .. link("inventory") ..
    ", examine the lamp, take the key, open the door, unlock the door with the key, put the coin in the box, " ..
    "look under the bed, talk to the keeper, ask the keeper about the storm, or a direction such as " ..
    link("north") .. " (n, s, e, w, ne, nw, se, sw, up, down, in, out). " ..
    "A word alone examines that thing. x is examine, i is inventory, l is look, z is wait and g repeats the " ..
    "last command; several commands can go on one line, split by full stops or \"then\". " ..
    link("topics") .. " suggests what to ask the person you are talking to.",
    "Links in the text are commands too. " .. link("undo") .. " takes back a turn; save NAME and restore NAME keep " ..
    "and bring back your place; " .. link("restart") .. " starts again." })
end
