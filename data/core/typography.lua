-- Story text set as a book sets it: straight quotes turned into opening
-- and closing ones (“ ” ‘ ’, the apostrophe ’), two or three hyphens into
-- an em dash, a hyphen between spaces into an en dash, three dots into an
-- ellipsis. Only for showing: what the player types, the commands of
-- links, transcripts and speech keep the text as the game wrote it.
local utf = require("utf")

local typography = {}

local LDQ, RDQ, LSQ, RSQ = "“", "”", "‘", "’"
local EM, EN, ELLIPSIS = "—", "–", "…"

-- A quote opens after nothing, a space, an opening bracket, a dash or
-- another opening quote; anywhere else it closes (or is an apostrophe).
local OPENS_AFTER = { [""] = true, ["("] = true, ["["] = true, ["{"] = true, ["/"] = true,
  [EM] = true, [EN] = true, [LDQ] = true, [LSQ] = true }
local function opens_after(prev)
  return OPENS_AFTER[prev] or prev:find("^%s$") ~= nil
end

local function last_char(s)
  if s == "" then return "" end
  return s:sub(#s - utf.prev_len(s, #s) + 1)
end

-- The text s set; prev is the character shown before it ("" at the start
-- of a paragraph). Returns the text and its last character, to carry on
-- into the next piece of the same paragraph.
function typography.convert(s, prev)
  prev = prev or ""
  local out, pos, n = {}, 1, #s
  while pos <= n do
    local at = s:find("[\"'%.%-]", pos)
    if not at then
      out[#out + 1] = s:sub(pos)
      prev = last_char(s:sub(pos))
      break
    end
    if at > pos then
      out[#out + 1] = s:sub(pos, at - 1)
      prev = last_char(out[#out])
    end
    local c, len = s:sub(at, at), 1
    local rep = c
    if c == '"' then
      rep = opens_after(prev) and LDQ or RDQ
    elseif c == "'" then
      local nxt = s:sub(at + 1, at + 1)
      rep = (opens_after(prev) and nxt ~= "" and not nxt:find("%s")) and LSQ or RSQ
    elseif c == "." then
      if s:sub(at, at + 2) == "..." then rep, len = ELLIPSIS, 3 end
    else
      local dashes = s:match("^%-+", at)
      len = #dashes
      if len == 2 or len == 3 then
        rep = EM
      elseif len == 1 and prev == " " and s:sub(at + 1, at + 1) == " " then
        rep = EN
      else
        rep = dashes
      end
    end
    out[#out + 1] = rep
    prev = last_char(rep)
    pos = at + len
  end
  return table.concat(out), prev
end

-- A parsed block with its runs set (a new block; runs keep their style
-- and link). The runs of one block are one paragraph: a quote opened in
-- one run closes in a later one.
function typography.block(block)
  if not block.runs then return block end
  local runs, prev = {}, ""
  for i, r in ipairs(block.runs) do
    local text
    text, prev = typography.convert(r.text, prev)
    runs[i] = setmetatable({ text = text }, { __index = r })
  end
  return setmetatable({ runs = runs }, { __index = block })
end

-- The typographic characters back as a player types them (a clicked word
-- goes into the command line).
local PLAIN = { [LDQ] = '"', [RDQ] = '"', [LSQ] = "'", [RSQ] = "'", [EM] = "--", [EN] = "-", [ELLIPSIS] = "..." }
function typography.plain(s)
  return (s:gsub("\226\128[\152\153\156\157\147\148\166]", PLAIN))
end

return typography
