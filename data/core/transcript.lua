-- The transcript of a game: every block of text shown so far, laid out
-- lazily for the current fonts and column width, drawn line by line from
-- a cache of rendered lines, scrolled by an anchor (a block and a pixel
-- offset into it) so that scrolling never walks the whole history.
--
-- Layouts and rendered lines exist only near what is on screen: both are
-- dropped for blocks far away and remade when they come back, so memory
-- stays flat however long the story gets.
local markup = require("markup")
local textlayout = require("textlayout")
local typography = require("typography")
local themes = require("themes")

local transcript = {}
local T = {}
T.__index = T

-- How far (in blocks) from the visible ones rendered lines and layouts live.
local KEEP_CANVAS, KEEP_LAYOUT = 12, 300

function transcript.new()
  return setmetatable({
    blocks = {}, follow = true, top = { i = 1, off = 0 },
    gen = 0, paint = 0, width = 400, gap = 10, view_h = 400,
    laid = {}, drawn = {}, visible = {}, turn = 0,
  }, T)
end

-- Fonts, width, paragraph gap or typography (typeset: the game's text is
-- shown with typographic quotes and dashes) changed: every layout is
-- remade on use.
function T:configure(faces, width, gap, typeset)
  typeset = typeset == true
  if faces ~= self.faces or width ~= self.width or gap ~= self.gap or typeset ~= self.typeset then
    self.faces, self.width, self.gap, self.typeset = faces, width, gap, typeset
    self.gen = self.gen + 1
  end
end

-- Colours changed: rendered lines are remade on use.
function T:repaint() self.paint = self.paint + 1 end

function T:clear()
  self.blocks, self.laid, self.drawn, self.visible = {}, {}, {}, {}
  self.follow, self.top = true, { i = 1, off = 0 }
end

-- A link whose command is a bare number picks a choice of the answer it
-- came in; a later answer may number its choices differently.
local function is_choice(link) return link.cmd:find("^%s*%d+%s*$") ~= nil end

-- Adds marked-up text with a role ("output", "input", "error", "note").
-- opts: turn (the turn it belongs to, by default the current one), kept
-- (false: not part of the screen shown again on resume). Returns the
-- index of its first block (or of the next block to come).
function T:add(text, role, opts)
  opts = opts or {}
  local first = #self.blocks + 1
  local source = { text = text, role = role or "output", turn = opts.turn or self.turn, kept = opts.kept ~= false }
  for _, b in ipairs(markup.parse(text)) do
    b.role, b.turn, b.source = source.role, source.turn, source
    for _, r in ipairs(b.runs or {}) do
      if r.link and is_choice(r.link) then b.has_choices = true end
    end
    self.blocks[#self.blocks + 1] = b
  end
  return first
end

function T:count() return #self.blocks end

-- A choice link of an answer older than the latest turn: shown dimmed, and
-- a click on it does nothing.
function T:link_stale(block, link)
  return block.turn < self.turn and is_choice(link)
end

-- The texts of the screen, to show again when the game is opened next:
-- at most max of the texts added last, and at most max_bytes of text (a
-- longer last text is cut), oldest first, as { text, role, turn }.
function T:screen(max, max_bytes)
  local list, seen, bytes = {}, {}, 0
  for i = #self.blocks, 1, -1 do
    local src = self.blocks[i].source
    if src and not seen[src] and src.kept then
      if #list >= max or bytes >= max_bytes then break end
      seen[src] = true
      local text = src.text
      if bytes + #text > max_bytes then
        -- Cut on a character boundary, from the start: the end is what shows.
        local from = #text - (max_bytes - bytes) + 1
        while from <= #text and text:byte(from) >= 0x80 and text:byte(from) < 0xC0 do from = from + 1 end
        text = text:sub(from)
      end
      bytes = bytes + #text
      list[#list + 1] = { text = text, role = src.role, turn = src.turn }
    end
  end
  for i = 1, math.floor(#list / 2) do list[i], list[#list + 1 - i] = list[#list + 1 - i], list[i] end
  return list
end

-- Keeps the first n blocks and drops the rest (the turn timeline going
-- back); the view follows the end again, and the turn is that of the
-- last block kept, so its choices work again.
function T:truncate(n)
  for i = #self.blocks, n + 1, -1 do
    self.blocks[i] = nil
    self.laid[i], self.drawn[i] = nil, nil
  end
  local last = self.blocks[#self.blocks]
  self.turn = last and last.turn or 0
  self.visible = {}
  self.follow, self.top = true, { i = 1, off = 0 }
end

-- Layout of block i: { lines, height, total } (total includes the gap).
function T:layout(i)
  local b = self.blocks[i]
  local lay = b.lay
  if lay and lay.gen == self.gen then return lay end
  if b.kind == "image" then
    local pic = b.pic
    if pic == nil and self.load_image then
      pic = self.load_image(b.file) or false
      b.pic = pic
    end
    if pic then
      local pw, ph = pic:size()
      local max_h = math.max(40, math.floor(self.view_h * 0.8))
      local f = math.min(1, self.width / pw, max_h / ph)
      local scaled = pic
      if f < 1 then scaled = pic:scale(f) or pic end
      local sw, sh = scaled:size()
      lay = { image = scaled, iw = sw, ih = sh, lines = {}, height = sh }
    else
      local alt = b.alt ~= "" and b.alt or b.file
      lay = textlayout.wrap({ kind = "text", runs = { { text = "[" .. alt .. "]", style = markup.ITALIC } } },
        self.width, self.faces)
    end
  else
    -- The game's own text is set; what the player typed and the player's
    -- notes stay as they are.
    local shown = (self.typeset and b.role == "output") and typography.block(b) or b
    lay = textlayout.wrap(shown, self.width, self.faces)
  end
  lay.gen = self.gen
  lay.total = lay.height + self.gap
  b.lay = lay
  self.laid[i] = true
  return lay
end

function T:height(i) return self:layout(i).total end

-- The anchor that shows the end of the transcript at the bottom of the view.
function T:bottom_anchor()
  local need = self.view_h
  local i = #self.blocks
  while i >= 1 do
    local h = self:height(i)
    if h >= need then return { i = i, off = h - need } end
    need = need - h
    i = i - 1
  end
  return { i = 1, off = 0 }
end

-- True when everything from the anchor on fits in the view.
function T:fits_from(anchor)
  local room = self.view_h + anchor.off
  for i = anchor.i, #self.blocks do
    room = room - self:height(i)
    if room < 0 then return false end
  end
  return true
end

function T:normalize(a)
  local n = #self.blocks
  while a.i < n and a.off >= self:height(a.i) do
    a.off = a.off - self:height(a.i)
    a.i = a.i + 1
  end
  while a.off < 0 and a.i > 1 do
    a.i = a.i - 1
    a.off = a.off + self:height(a.i)
  end
  if a.i <= 1 and a.off < 0 then a.i, a.off = 1, 0 end
  return a
end

-- Scrolls by dy pixels (positive: towards the end).
function T:scroll(dy)
  if #self.blocks == 0 then return end
  if self.follow then
    if dy >= 0 then return end
    self.top = self:bottom_anchor()
    self.follow = false
  end
  self.top.off = self.top.off + dy
  self:normalize(self.top)
  if self:fits_from(self.top) then self.follow = true end
end

function T:to_end() self.follow = true end
function T:to_start()
  self.top, self.follow = { i = 1, off = 0 }, false
  if self:fits_from(self.top) then self.follow = true end
end

-- Shows block i at the top of the view (used for paging a long answer).
function T:show_from(i)
  self.top, self.follow = { i = i, off = 0 }, false
  if self:fits_from(self.top) then self.follow = true end
end

-- The anchor that draw will use.
function T:anchor()
  if self.follow then return self:bottom_anchor() end
  return self.top
end

local function colour_of(role, link, c)
  if link == "stale" then return c.dim end
  if link then return c.link end
  if role == "input" then return c.input end
  if role == "error" then return c.error end
  if role == "note" then return c.dim end
  return c.fg
end

-- Renders one laid-out line into its own transparent canvas; stale
-- choice links are drawn as dimmed text (stale(link) says which).
local function render_line(line, width, role, colours, stale)
  local cv = gfx.new(math.max(1, width), math.max(1, line.h))
  local prev
  for _, s in ipairs(line.segs) do
    local dead = s.link and stale(s.link)
    local col = colour_of(role, dead and "stale" or s.link, colours)
    local fh = s.face.height
    local top = (line.bottom or line.h) - fh
    -- The pixels of font:text(...):blend(cv, ...), with no canvas between.
    s.face.font:draw(cv, s.x, top, s.text, col)
    if s.link and not dead then
      -- The underline runs on under the spaces inside one link.
      local thick = math.max(1, math.floor(fh / 18))
      local x0 = (s.joined and prev) and (prev.x + prev.w) or s.x
      cv:clear(x0, top + math.floor(fh * 0.80) + thick, math.max(1, s.x + s.w - x0), thick, col)
    end
    prev = s
  end
  return cv
end

-- Draws the view into win at (x0, y0), w x h: background, then every
-- visible line (hover: the link under the mouse gets a background;
-- marked(i, line): the part x0, x1 of a line of block i that is selected,
-- or nil).
function T:draw(win, x0, y0, w, h, colours, hover, marked)
  self.view_h = h
  win:clear(x0, y0, w, h, colours.bg)
  local visible = {}
  self.visible = visible
  if #self.blocks == 0 or not self.faces then return end
  local a = self:anchor()
  local y = y0 - a.off
  local cx = x0 + math.floor((w - self.width) / 2)
  local i = a.i
  local bottom = y0 + h
  while i <= #self.blocks and y < bottom do
    local b = self.blocks[i]
    local lay = self:layout(i)
    visible[#visible + 1] = { i = i, y = y, x = cx }
    -- Errors stand out as a tinted panel in the flow of the story.
    local bg = colours.bg
    if b.role == "error" and colours.error_bg then
      bg = colours.error_bg
      local pad = math.floor(self.gap / 2)
      local t0, t1 = math.max(y0, y - pad), math.min(bottom, y + lay.height + pad)
      if t1 > t0 then win:clear(cx - pad, t0, self.width + 2 * pad, t1 - t0, bg) end
    end
    if lay.image then
      local ix = cx + math.floor((self.width - lay.iw) / 2)
      local t0 = math.max(0, y0 - y)
      local t1 = math.min(lay.ih, bottom - y)
      if t1 > t0 then lay.image:blend(0, t0, lay.iw, t1 - t0, win, ix, y + t0) end
    else
      -- A block's choices go stale once: its lines are drawn again then.
      local aged = b.has_choices and b.turn < self.turn
      local function stale(link) return self:link_stale(b, link) end
      for _, line in ipairs(lay.lines) do
        local ly = y + line.y
        if ly + line.h > y0 and ly < bottom then
          if not line.canvas or line.paint ~= self.paint or line.aged ~= aged then
            line.canvas, line.paint = render_line(line, self.width, b.role, colours, stale), self.paint
            line.aged = aged
            self.drawn[i] = true
          end
          local t0 = math.max(0, y0 - ly)
          local t1 = math.min(line.h, bottom - ly)
          win:clear(cx, ly + t0, self.width, t1 - t0, themes.under(bg))
          local m0, m1
          if marked then m0, m1 = marked(i, line) end
          if m0 then win:clear(cx + m0, ly + t0, m1 - m0, t1 - t0, themes.under(colours.selection)) end
          if hover then
            local prev
            for _, s in ipairs(line.segs) do
              if s.link == hover then
                local x0 = (s.joined and prev) and (prev.x + prev.w) or s.x - 2
                win:clear(cx + x0, ly + t0, s.x + s.w + 2 - x0, t1 - t0, themes.under(colours.hover))
              end
              prev = s
            end
          end
          line.canvas:blend(0, t0, self.width, t1 - t0, win, cx, ly + t0)
        end
      end
    end
    y = y + lay.total
    i = i + 1
  end
  self:draw_scrollbar(win, cx + self.width, y0, x0 + w, h, a, i - a.i, colours)
  self:prune(a.i, i - 1)
end

-- A thin bar against the column, just right of it, shows where the view
-- is in the story (by blocks: the heights of blocks far away are not
-- known). self.bar keeps its place.
function T:draw_scrollbar(win, left, y0, right, h, a, shown, colours)
  local n = #self.blocks
  self.bar = nil
  if shown >= n or self.follow and a.i == 1 and a.off == 0 then return end
  local bx = left + math.max(4, math.floor(self.gap * 0.75))
  if bx + 4 > right then return end
  local first = a.i - 1 + a.off / math.max(1, self:height(a.i))
  local size = math.max(24, math.floor(h * shown / n))
  local top = y0 + math.floor((h - size) * math.min(1, first / math.max(1, n - shown)))
  if self.follow then top = y0 + h - size end
  win:clear(bx, top, 4, size, colours.rule)
  self.bar = { bx, top, 4, size }
end

-- Drops rendered lines and layouts of blocks far from those on screen.
function T:prune(first, last)
  for i in pairs(self.drawn) do
    if i < first - KEEP_CANVAS or i > last + KEEP_CANVAS then
      local lay = self.blocks[i] and self.blocks[i].lay
      if lay then for _, line in ipairs(lay.lines) do line.canvas = nil end end
      self.drawn[i] = nil
    end
  end
  for i in pairs(self.laid) do
    if i < first - KEEP_LAYOUT or i > last + KEEP_LAYOUT then
      if self.blocks[i] then self.blocks[i].lay = nil end
      self.laid[i] = nil
      self.drawn[i] = nil
    end
  end
end

-- What is under the window point (px, py): the word (with its link, if
-- any) and the block, from the positions of the last draw.
function T:hit(px, py)
  for _, v in ipairs(self.visible) do
    local lay = self.blocks[v.i].lay
    if lay and py >= v.y and py < v.y + lay.height and not lay.image then
      local word = textlayout.hit(lay, px - v.x, py - v.y)
      return word, self.blocks[v.i]
    end
  end
end

-- Choices of the latest answer: links that begin a line (after an
-- optional number like "1." or "2)"). The number keys pick them.
function T:choices()
  local list = {}
  local first = #self.blocks + 1
  while first > 1 and self.blocks[first - 1].turn == self.turn and self.blocks[first - 1].role ~= "input" do
    first = first - 1
  end
  for i = first, #self.blocks do
    local b = self.blocks[i]
    local at_start, seen = true, {}
    for _, r in ipairs(b.runs or {}) do
      if r.text == "\n" then
        at_start = true
      elseif r.link then
        if at_start and not seen[r.link] then list[#list + 1] = r.link end
        seen[r.link] = true
        at_start = false
      elseif not (r.text:match("^%s*$") or r.text:match("^%s*%d+[%.%)]?%s*$")) then
        at_start = false
      end
    end
  end
  return list
end

return transcript
