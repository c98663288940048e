-- Markup of the text the story libraries return and the front end shows:
-- {i:...} emphasis, {b:...} strong, {h:...} heading, {a:COMMAND|text}
-- link, {img:FILE|alt} picture, {{ and }} literal braces. The one writer
-- (used by the libraries, in the engine) and the one reader (used by the
-- front end to show, speak and log text, and by the libraries' tests).
-- A tag that is unknown or never closed is shown as the text it is.
--
-- parse(text) gives a list of blocks:
--   { kind = "text" | "heading", runs = { { text, style, link }, ... } }
--   { kind = "image", file = FILE, alt = ALT }
-- style is a bit set (ITALIC, BOLD); link is a table { cmd = COMMAND }
-- shared by every run of the same link, so a link cut into several runs
-- (by nesting or, later, by wrapping) keeps one target. Text runs may hold
-- "\n" (a line break inside the paragraph); blank lines separate blocks.
local markup = {}

-- Writing ------------------------------------------------------------------

-- What the front end shows; lanternix.lua may switch links or pictures off.
markup.features = { i = true, b = true, h = true, a = true, img = true }

local brace_escapes = { ["{"] = "{{", ["}"] = "}}" }

function markup.esc(s)
  return (tostring(s):gsub("[{}]", brace_escapes))
end

-- A command cannot hold the characters that end it.
local function clean_command(cmd)
  return (tostring(cmd):gsub("[|{}]", ""))
end

-- text is markup already (callers escape plain text with esc).
function markup.link(cmd, text)
  if not markup.features.a then return text or markup.esc(cmd) end
  cmd = clean_command(cmd)
  if text == nil then return "{a:" .. cmd .. "}" end
  return "{a:" .. cmd .. "|" .. text .. "}"
end

function markup.tag(name, text)
  if not markup.features[name] then return text end
  return "{" .. name .. ":" .. text .. "}"
end

function markup.img(file, alt)
  alt = alt or ""
  if not markup.features.img then return alt end
  return "{img:" .. clean_command(file) .. "|" .. alt .. "}"
end

-- Joins non-empty paragraphs with a blank line.
function markup.join(parts)
  local out = {}
  for i = 1, table.maxn(parts) do
    local p = parts[i]
    if p ~= nil and p ~= "" then out[#out + 1] = p end
  end
  return table.concat(out, "\n\n")
end

-- The opening lines of a story: its title as a heading and a byline with
-- the author and version, from the game's own fields.
function markup.banner(g)
  local parts = {}
  if g.title then parts[#parts + 1] = markup.tag("h", markup.esc(g.title)) end
  local by = {}
  if g.author then by[#by + 1] = "by " .. markup.esc(g.author) end
  if g.version then by[#by + 1] = "version " .. markup.esc(g.version) end
  if #by > 0 then parts[#parts + 1] = markup.tag("i", table.concat(by, ", ")) end
  return markup.join(parts)
end

-- Reading ------------------------------------------------------------------

local ITALIC, BOLD = 1, 2
markup.ITALIC, markup.BOLD = ITALIC, BOLD

local byte, sub, find = string.byte, string.sub, string.find

-- style with flag set (the engine state may not offer the bit library).
local function with_style(style, flag)
  if style % (2 * flag) >= flag then return style end
  return style + flag
end

local B_OPEN, B_CLOSE, B_BAR = byte("{"), byte("}"), byte("|")

-- Deeper nesting than this is shown as text (and keeps the parser's
-- recursion bounded whatever a game sends).
local MAX_DEPTH = 32

local TAGS = { i = true, b = true, h = true, a = true, img = true }

-- Closing braces: inside tags "}}" is a literal brace when enough closing
-- braces follow to close every open tag, and closes the innermost tag
-- otherwise. So "{i:{b:x}}" closes two tags, while "{i:a}}b}" (text that
-- was escaped for display) is italic "a}b". Outside tags "}}" and a lone
-- "}" are literal.
local function escaped_close(st, pos, depth)
  if byte(st.s, pos + 1) ~= B_CLOSE then return false end
  return st.closes_from(pos + 2) >= depth
end

-- Reads a link command or picture file name: plain text up to "|" or the
-- closing brace; "{{" and "}}" stand for braces, no tags inside.
-- Returns the text, the position of the stop character and that character,
-- or nil when the text ends first.
local function read_plain(st, pos, depth)
  local s = st.s
  local out, n = {}, #s
  while pos <= n do
    local c = byte(s, pos)
    if c == B_BAR then
      return table.concat(out), pos, "|"
    elseif c == B_CLOSE then
      if escaped_close(st, pos, depth) then
        out[#out + 1] = "}"
        pos = pos + 2
      else
        return table.concat(out), pos, "}"
      end
    elseif c == B_OPEN and byte(s, pos + 1) == B_OPEN then
      out[#out + 1] = "{"
      pos = pos + 2
    else
      out[#out + 1] = sub(s, pos, pos)
      pos = pos + 1
    end
  end
  return nil
end

-- The parser builds a flat list of runs. Each tag attempt is tried once per
-- position (memo): a tag either closes or is shown as text, whatever
-- surrounds it, so malformed input costs linear time, not exponential.
local parse_content

-- Tries the tag that starts at pos (a "{"). Returns the runs it makes and
-- the position after its closing brace, or nil when it is malformed.
-- depth is the number of tags around it.
local function parse_tag(st, pos, style, link, heading, depth)
  local s = st.s
  local _, e, name = find(s, "^{(%a+):", pos)
  if not name or not TAGS[name] or depth >= MAX_DEPTH then return nil end
  -- Too few closing braces left for this tag and those around it.
  if st.closes_from(pos) < depth + 1 then return nil end
  local key = pos
  local memo = st.memo[key]
  if memo == false then return nil end
  local runs, after
  if name == "img" then
    local file, p, stop = read_plain(st, e + 1, depth + 1)
    if not file then st.memo[key] = false return nil end
    local alt = ""
    if stop == "|" then
      alt, p, stop = read_plain(st, p + 1, depth + 1)
      if not alt or stop ~= "}" then st.memo[key] = false return nil end
    end
    runs, after = { { image = true, file = file, alt = alt } }, p + 1
  elseif name == "a" then
    local cmd, p, stop = read_plain(st, e + 1, depth + 1)
    if not cmd then st.memo[key] = false return nil end
    local l = { cmd = cmd }
    if stop == "|" then
      runs, after = parse_content(st, p + 1, style, l, heading, depth + 1)
      if not runs then st.memo[key] = false return nil end
      -- A link whose text is empty still needs something to click.
      if #runs == 0 then runs = { { text = cmd, style = style, link = l, heading = heading } } end
    else
      runs, after = { { text = cmd, style = style, link = l, heading = heading } }, p + 1
    end
  else
    local st2, h2 = style, heading
    if name == "i" then st2 = with_style(style, ITALIC)
    elseif name == "b" then st2 = with_style(style, BOLD)
    else h2 = true end
    runs, after = parse_content(st, e + 1, st2, link, h2, depth + 1)
    if not runs then st.memo[key] = false return nil end
  end
  return runs, after
end

-- Parses text from pos. Inside depth tags (depth > 0) it stops after the
-- innermost tag's closing brace and returns nil if the text ends first.
parse_content = function(st, pos, style, link, heading, depth)
  local closing = depth > 0
  local s, n = st.s, #st.s
  local runs, buf = {}, {}
  local function flush()
    if #buf > 0 then
      runs[#runs + 1] = { text = table.concat(buf), style = style, link = link, heading = heading }
      buf = {}
    end
  end
  while pos <= n do
    local c = byte(s, pos)
    if c == B_OPEN then
      if byte(s, pos + 1) == B_OPEN then
        buf[#buf + 1] = "{"
        pos = pos + 2
      else
        local inner, after = parse_tag(st, pos, style, link, heading, depth)
        if inner then
          flush()
          for i = 1, #inner do runs[#runs + 1] = inner[i] end
          pos = after
        else
          buf[#buf + 1] = "{"
          pos = pos + 1
        end
      end
    elseif c == B_CLOSE then
      if closing and not escaped_close(st, pos, depth) then
        flush()
        return runs, pos + 1
      elseif byte(s, pos + 1) == B_CLOSE then
        buf[#buf + 1] = "}"
        pos = pos + 2
      else
        buf[#buf + 1] = "}"
        pos = pos + 1
      end
    else
      local stop = find(s, "[{}]", pos) or n + 1
      buf[#buf + 1] = sub(s, pos, stop - 1)
      pos = stop
    end
  end
  if closing then return nil end
  flush()
  return runs
end

-- Flat runs of the text, before blocks are formed.
function markup.runs(text)
  text = text or ""
  -- Positions of every "}", to count those after a point by binary search.
  local closes, p = {}, 1
  while true do
    p = find(text, "}", p, true)
    if not p then break end
    closes[#closes + 1] = p
    p = p + 1
  end
  local function closes_from(pos)
    local lo, hi = 1, #closes + 1
    while lo < hi do
      local mid = math.floor((lo + hi) / 2)
      if closes[mid] < pos then lo = mid + 1 else hi = mid end
    end
    return #closes - lo + 1
  end
  local st = { s = text, memo = {}, closes_from = closes_from }
  return parse_content(st, 1, 0, nil, false, 0)
end

local function trim_block(block)
  local runs = block.runs
  while #runs > 0 do
    local r = runs[1]
    r.text = r.text:gsub("^%s+", "")
    if r.text == "" then table.remove(runs, 1) else break end
  end
  while #runs > 0 do
    local r = runs[#runs]
    r.text = r.text:gsub("%s+$", "")
    if r.text == "" then table.remove(runs) else break end
  end
  return #runs > 0
end

function markup.parse(text)
  local blocks = {}
  local cur, newlines = nil, 0
  local function close()
    if cur and trim_block(cur) then blocks[#blocks + 1] = cur end
    cur = nil
  end
  local function add(kind, run)
    if cur and cur.kind ~= kind then close() end
    if not cur then cur = { kind = kind, runs = {} } end
    cur.runs[#cur.runs + 1] = run
  end
  for _, r in ipairs(markup.runs(text)) do
    if r.image then
      close()
      blocks[#blocks + 1] = { kind = "image", file = r.file, alt = r.alt }
      newlines = 0
    elseif r.heading then
      -- A heading is a block of its own; line breaks inside it are spaces.
      if not (cur and cur.kind == "heading") then close() end
      add("heading", { text = r.text:gsub("%s*\n%s*", " "), style = r.style, link = r.link })
      newlines = 0
    else
      -- Split at line ends: two in a row (blank line) end the paragraph.
      local t, pos = r.text, 1
      while pos <= #t do
        local nl = find(t, "\n", pos, true)
        local piece = sub(t, pos, (nl or #t + 1) - 1)
        if piece:find("%S") then
          if newlines >= 2 or (cur and cur.kind == "heading") then close() end
          if newlines == 1 and cur then add("text", { text = "\n", style = 0 }) end
          add("text", { text = piece, style = r.style, link = r.link })
          newlines = 0
        elseif piece ~= "" and cur and newlines == 0 then
          add("text", { text = piece, style = r.style, link = r.link })
        end
        if nl then newlines = newlines + 1 pos = nl + 1 else break end
      end
    end
  end
  close()
  return blocks
end

-- Plain text of marked-up text: what is read aloud, written to the
-- transcript file and checked by the libraries' tests. Links give their
-- text, pictures their alt text in brackets. Also returns the commands of
-- the links, in order.
function markup.plain(text)
  local out, links, seen = {}, {}, {}
  for _, r in ipairs(markup.runs(text)) do
    if r.image then
      if r.alt ~= "" then out[#out + 1] = "[" .. r.alt .. "]" end
    else
      out[#out + 1] = r.text
      if r.link and not seen[r.link] then
        seen[r.link] = true
        links[#links + 1] = r.link.cmd
      end
    end
  end
  return table.concat(out), links
end

-- The links of a parsed text, in order, each once.
function markup.links(blocks)
  local list, seen = {}, {}
  for _, b in ipairs(blocks) do
    for _, r in ipairs(b.runs or {}) do
      if r.link and not seen[r.link] then
        seen[r.link] = true
        list[#list + 1] = r.link
      end
    end
  end
  return list
end

return markup
