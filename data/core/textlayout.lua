-- Word wrapping of parsed markup blocks into lines, by measuring with the
-- fonts that will draw them. Independent of drawing: a face set gives, for a
-- style, a face with face:width(text) and face.height, so tests can wrap
-- with a fake face and the player with real fonts.
--
-- wrap(block, width, faces) returns { lines = {...}, height = H } where a line
-- is { y, h, bottom, forced, segs = { { x, w, text, face, style, link,
-- joined, spaced }, ... } }; forced: the line begins after a line break of
-- the text; spaced: a space came before the piece (the piece that starts a
-- wrapped line too), so the pieces give the text back (textlayout.text).
-- (line.words is the same list: what a click can hit). A line is its
-- tallest face's height times faces.leading high (1 when not given), the
-- text in the middle: each piece is drawn with its face's bottom at
-- line.bottom.
local utf = require("utf")

local textlayout = {}

local find, sub = string.find, string.sub

-- Cuts runs into items: words (one or more pieces, a piece per run they
-- touch), spaces and forced line breaks. A word may also end after a
-- hyphen or dash, where a line may break without a space.
local function items_of(runs)
  local items, word = {}, nil
  local function piece(text, run)
    if not word then
      word = { pieces = {} }
      items[#items + 1] = word
    end
    word.pieces[#word.pieces + 1] = { text = text, run = run }
  end
  for _, run in ipairs(runs) do
    local t, pos = run.text, 1
    while pos <= #t do
      local s, e = find(t, "^[ \t\r]+", pos)
      if s then
        word = nil
        items[#items + 1] = { space = true, run = run }
        pos = e + 1
      elseif sub(t, pos, pos) == "\n" then
        word = nil
        items[#items + 1] = { newline = true }
        pos = pos + 1
      else
        local stop = find(t, "[ \t\r\n]", pos) or #t + 1
        local chunk = sub(t, pos, stop - 1)
        -- Break chances after hyphens and dashes inside the chunk.
        local cuts = {}
        for e in chunk:gmatch("[^%-]%-+()") do cuts[#cuts + 1] = e - 1 end
        for e in chunk:gmatch("\226\128[\147\148]()") do cuts[#cuts + 1] = e - 1 end
        table.sort(cuts)
        local cpos = 1
        for _, cut in ipairs(cuts) do
          if cut >= cpos and cut < #chunk then
            piece(sub(chunk, cpos, cut), run)
            word = nil
            cpos = cut + 1
          end
        end
        piece(sub(chunk, cpos), run)
        pos = stop
      end
    end
  end
  return items
end
textlayout.items_of = items_of

-- Largest prefix (in whole characters) of text whose width fits avail;
-- at least one character when force is set. Binary search over character
-- starts: wrapping a long word costs log(n) measurements.
local function fitting_prefix(face, text, avail, force)
  local starts = utf.starts(text)
  local lo, hi = 0, #starts - 1 -- count of characters that fit
  while lo < hi do
    local mid = math.floor((lo + hi + 1) / 2)
    if face:width(sub(text, 1, starts[mid + 1] - 1)) <= avail then lo = mid else hi = mid - 1 end
  end
  if lo == 0 and force then lo = 1 end
  return sub(text, 1, starts[lo + 1] - 1), sub(text, starts[lo + 1])
end

function textlayout.wrap(block, width, faces)
  local heading = block.kind == "heading"
  local base = faces:get(0, heading)
  local lines = {}
  local line
  local function new_line()
    line = { h = base.height, segs = {} }
    line.words = line.segs
    lines[#lines + 1] = line
  end
  new_line()
  local x = 0

  -- Every word is a piece of its own, drawn at the place it was measured
  -- for: what is drawn and what a click finds can never drift apart.
  -- A piece that continues a link from the piece before it on the line
  -- is marked, so underline and hover bridge the space between them.
  local function place(text, run, w, face, gap, spaced)
    local style, link = run.style or 0, run.link
    local segs = line.segs
    local last = segs[#segs]
    local sx = x + gap
    local seg = { x = sx, w = w, text = text, face = face, style = style, link = link, spaced = spaced }
    if link and last and last.link == link then seg.joined = true end
    segs[#segs + 1] = seg
    if face.height > line.h then line.h = face.height end
    x = sx + w
  end

  local pending_space -- the face whose space width separates the next word
  local items = items_of(block.runs)
  for _, item in ipairs(items) do
    if item.newline then
      new_line()
      line.forced = true
      x, pending_space = 0, nil
    elseif item.space then
      if #line.segs > 0 then pending_space = faces:get(item.run.style or 0, heading) end
    else
      -- Measure the whole word (all its pieces) before placing it.
      local total, measured = 0, {}
      for i, p in ipairs(item.pieces) do
        local face = faces:get(p.run.style or 0, heading)
        local w = face:width(p.text)
        measured[i] = { p = p, face = face, w = w }
        total = total + w
      end
      local gap = pending_space and pending_space:width(" ") or 0
      -- A space came before the word, also when the word starts a new line.
      local spaced = pending_space ~= nil
      if #line.segs > 0 and x + gap + total > width then
        new_line()
        x, gap = 0, 0
      end
      pending_space = nil
      for _, m in ipairs(measured) do
        local text, w = m.p.text, m.w
        -- A piece wider than what is left of the line is cut by characters.
        while x + gap + w > width and text ~= "" do
          local head, rest = fitting_prefix(m.face, text, width - x - gap, #line.segs == 0)
          if head == "" then
            new_line()
            x, gap = 0, 0
          else
            place(head, m.p.run, m.face:width(head), m.face, gap, spaced)
            gap, spaced = 0, false
            text = rest
            if text ~= "" then
              new_line()
              x = 0
              w = m.face:width(text)
            end
          end
        end
        if text ~= "" then
          place(text, m.p.run, w, m.face, gap, spaced)
        end
        gap, spaced = 0, false
      end
    end
  end
  local leading = faces.leading or 1
  local y = 0
  for _, l in ipairs(lines) do
    local fh = l.h
    l.h = math.max(fh, math.floor(fh * leading + 0.5))
    l.bottom = l.h - math.floor((l.h - fh) / 2)
    l.y = y
    y = y + l.h
  end
  return { lines = lines, height = y }
end

-- The text a layout shows: its pieces, a space where one was, a line
-- break where the text had one. Sets seg.start, the byte offset of each
-- piece in that text.
function textlayout.text(layout)
  local out, pos = {}, 0
  for i, l in ipairs(layout.lines) do
    if i > 1 and l.forced then out[#out + 1] = "\n" pos = pos + 1 end
    for _, seg in ipairs(l.segs) do
      if seg.spaced then out[#out + 1] = " " pos = pos + 1 end
      seg.start = pos
      out[#out + 1] = seg.text
      pos = pos + #seg.text
    end
  end
  return table.concat(out)
end

-- The word (and its link) under the point (px, py) relative to the block.
function textlayout.hit(layout, px, py)
  for _, l in ipairs(layout.lines) do
    if py >= l.y and py < l.y + l.h then
      for _, w in ipairs(l.words) do
        if px >= w.x and px < w.x + w.w then return w, l end
      end
      return nil, l
    end
  end
  return nil
end

return textlayout
