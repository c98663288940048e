-- Markup of the text the story libraries return: {i:...} emphasis,
-- {b:...} strong, {h:...} heading, {a:COMMAND|text} link, {img:FILE|alt}
-- picture, {{ and }} literal braces. Helpers to build it and to read it
-- back as plain text.
local markup = {}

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

-- Plain text of marked-up text: tags dropped, links give their text,
-- pictures their alt text. Also returns the list of link commands.
function markup.plain(s)
  local out, links = {}, {}
  local stack = {}   -- open tags: "text" (shown) or "skip" (command/file part)
  local i, n = 1, #s
  local function showing() return stack[#stack] ~= "skip" end
  local cmd_start
  while i <= n do
    local c = s:sub(i, i)
    local two = s:sub(i, i + 1)
    if two == "{{" or two == "}}" then
      if showing() then out[#out + 1] = c end
      i = i + 2
    elseif c == "{" and showing() then
      local name, after = s:match("^{(%a+):()", i)
      if name == "a" or name == "img" then
        stack[#stack + 1] = "skip"
        stack.kind = stack.kind or {}
        stack.kind[#stack] = name
        cmd_start = after
        i = after
      elseif name then
        stack[#stack + 1] = "text"
        i = after
      else
        out[#out + 1] = c
        i = i + 1
      end
    elseif stack[#stack] == "skip" and (c == "|" or c == "}") then
      local cmd = s:sub(cmd_start, i - 1)
      local kind = stack.kind[#stack]
      if kind == "a" then links[#links + 1] = cmd end
      if c == "|" then
        stack[#stack] = "text"
      else
        stack[#stack] = nil
        if kind == "a" then out[#out + 1] = cmd end
      end
      i = i + 1
    elseif c == "}" and #stack > 0 then
      stack[#stack] = nil
      i = i + 1
    else
      if showing() then out[#out + 1] = c end
      i = i + 1
    end
  end
  return table.concat(out), links
end

return markup
