-- Selecting story text: a stretch of the transcript between two places,
-- each a block and a byte offset into the text that block shows
-- (textlayout.text: its pieces, the spaces between them, its line
-- breaks). What is selected is copied as shown; paragraphs are separated
-- by a blank line. No drawing here: ranges() tells the transcript which
-- part of a line to mark.
local textlayout = require("textlayout")
local utf = require("utf")

local selection = {}

-- The text block i of the transcript shows (its layout made if need be),
-- with seg.start set on its pieces; "" for a picture.
function selection.block_text(tr, i)
  local lay = tr:layout(i)
  if lay.image then return "" end
  -- A layout made again (new width, fonts) has its text made again too.
  if not lay.text then lay.text = textlayout.text(lay) end
  return lay.text
end

local function before(a, b) return a.i < b.i or (a.i == b.i and a.off < b.off) end

-- The two places in order.
function selection.ordered(a, b)
  if before(b, a) then return b, a end
  return a, b
end

-- The x of byte offset off of the block's text in line (the end of the
-- piece before it when off is between pieces).
local function x_of(line, off)
  local x = 0
  for _, seg in ipairs(line.segs) do
    if off < seg.start then return x end
    if off <= seg.start + #seg.text then return seg.x + seg.face:width(seg.text:sub(1, off - seg.start)) end
    x = seg.x + seg.w
  end
  return x
end

-- The place under the point (px, py) of the window, from the positions
-- of the last draw; the nearest place when the point is beside the text.
function selection.place(tr, px, py)
  local vis = tr.visible
  if #vis == 0 then return nil end
  local v = vis[1]
  for _, w in ipairs(vis) do
    if py >= w.y then v = w end
  end
  local text = selection.block_text(tr, v.i)
  local lay = tr.blocks[v.i].lay
  if lay.image or #lay.lines == 0 then return { i = v.i, off = 0 } end
  if py >= v.y + lay.height then return { i = v.i, off = #text } end
  local line = lay.lines[1]
  for _, l in ipairs(lay.lines) do
    if py - v.y >= l.y then line = l end
  end
  local x = px - v.x
  local segs = line.segs
  if #segs == 0 or x <= segs[1].x then return { i = v.i, off = segs[1] and segs[1].start or 0 } end
  for _, seg in ipairs(segs) do
    if x < seg.x + seg.w then
      -- The character boundary nearest the point.
      local best, off = seg.start, 0
      for start, ch in utf.chars(seg.text) do
        local mid = seg.x + seg.face:width(seg.text:sub(1, start - 1)) + seg.face:width(ch) / 2
        if x < mid then break end
        off = start + #ch - 1
      end
      return { i = v.i, off = best + off }
    end
  end
  local last = segs[#segs]
  return { i = v.i, off = last.start + #last.text }
end

-- The word around a place: letters, digits, apostrophes (plain or
-- typographic) and other letters of UTF-8 text, not typographic quotes,
-- dashes or ellipses. Returns the two places around it.
function selection.word(tr, p)
  local text = selection.block_text(tr, p.i)
  -- The same bytes with those punctuation characters blanked.
  local mask = text:gsub("\226\128[\147\148\152\156\157\166]", "   ")
  local function is_word(pos)
    if pos < 1 or pos > #mask then return false end
    return mask:byte(pos) >= 0x80 or mask:sub(pos, pos):find("[%w']") ~= nil
  end
  local a, b = p.off, p.off
  while is_word(a) do a = a - 1 end
  while is_word(b + 1) do b = b + 1 end
  return { i = p.i, off = a }, { i = p.i, off = b }
end

-- The selected text, as shown.
function selection.text(tr, a, b)
  a, b = selection.ordered(a, b)
  local parts = {}
  for i = a.i, math.min(b.i, #tr.blocks) do
    local text = selection.block_text(tr, i)
    local from = i == a.i and a.off or 0
    local to = i == b.i and b.off or #text
    if text ~= "" then parts[#parts + 1] = text:sub(from + 1, to) end
  end
  return table.concat(parts, "\n\n")
end

-- Which part of line (of block i) the stretch a..b covers: x0, x1 in the
-- block's coordinates, or nil.
function selection.ranges(tr, a, b, i, line)
  a, b = selection.ordered(a, b)
  if i < a.i or i > b.i or #line.segs == 0 then return nil end
  selection.block_text(tr, i)
  local first, last = line.segs[1], line.segs[#line.segs]
  local lo = i == a.i and a.off or 0
  local hi = i == b.i and b.off or math.huge
  local line_end = last.start + #last.text
  if hi <= first.start or lo >= line_end + 1 or hi <= lo then return nil end
  local x0 = lo <= first.start and first.x or x_of(line, lo)
  local x1 = hi > line_end and (last.x + last.w + first.face:width(" ")) or x_of(line, hi)
  if x1 <= x0 then return nil end
  return x0, x1
end

return selection
