-- Wrapping of parsed blocks into lines with a fake face whose characters
-- are all 10 pixels wide (bold ones 12), so positions can be checked
-- exactly; then the same with a real DejaVu font when fonts are present.
local markup = require("markup")
local textlayout = require("textlayout")
local utf = require("utf")

local function face(cw, h)
  return { height = h, width = function(_, t) return utf.len(t) * cw end }
end
local regular, bold, head = face(10, 20), face(12, 20), face(15, 30)
local faces = { get = function(_, style, heading)
  if heading then return head end
  return bit.band(style, markup.BOLD) ~= 0 and bold or regular
end }

local function wrap(text, width)
  return textlayout.wrap(markup.parse(text)[1], width, faces)
end
local function line_texts(layout)
  local out = {}
  for _, l in ipairs(layout.lines) do
    local t = {}
    for _, s in ipairs(l.segs) do t[#t + 1] = s.text end
    out[#out + 1] = table.concat(t, "|")
  end
  return table.concat(out, "/")
end

local cases = {
  -- text, width, lines ("/" between lines, "|" between drawn pieces)
  { "the quick brown fox", 100, "the|quick/brown|fox" },
  { "the quick brown fox", 90, "the|quick/brown|fox" },
  { "the quick brown fox", 89, "the/quick/brown/fox" },
  { "averylongwordindeed ok", 50, "avery/longw/ordin/deed/ok" },
  { "well-known fact", 60, "well-/known/fact" },
  { "well-known fact", 200, "well-|known|fact" },
  { "one\ntwo three", 200, "one/two|three" },
  -- UTF-8: characters are never cut, and count once each
  { "héé ça été ünïcödé", 60, "héé|ça/été/ünïcöd/é" },
  { "日本語のテキスト", 30, "日本語/のテキ/スト" },
  -- styles: a bold word inside a line is its own piece
  { "a {b:big} word", 200, "a|big|word" },
  { "{a:go|open the door} now", 200, "open|the|door|now" },
}
for _, c in ipairs(cases) do
  local lay = wrap(c[1], c[2])
  local got = line_texts(lay)
  assert(got == c[3], ("%q at %d: got %s, want %s"):format(c[1], c[2], got, c[3]))
  -- The pieces give the text back, whatever the width (selection copies it).
  local text = textlayout.text(lay)
  local want = markup.plain(c[1]):gsub("\n+$", "")
  assert(text == want, ("%q at %d: text %q"):format(c[1], c[2], text))
  for _, line in ipairs(lay.lines) do
    for _, seg in ipairs(line.segs) do
      assert(text:sub(seg.start + 1, seg.start + #seg.text) == seg.text, "piece offsets")
    end
  end
end

-- Positions: space width from the face, bold word wider, line heights.
local l = wrap("a {b:big} word", 200)
local segs = l.lines[1].segs
assert(segs[1].x == 0 and segs[2].x == 20 and segs[2].w == 36 and segs[3].x == 66, "piece positions")
local lsegs = wrap("{a:go|open the door} now", 200).lines[1].segs
assert(not lsegs[1].joined and lsegs[2].joined and lsegs[3].joined and not lsegs[4].joined, "link pieces joined")
assert(l.height == 20)
local h = textlayout.wrap(markup.parse("{h:Title here}")[1], 80, faces)
assert(#h.lines == 2 and h.height == 60 and h.lines[2].y == 30, "heading lines use the heading face")

-- A link wrapped over three lines keeps one target on every line; a click
-- on any of its words finds it; a click between words finds no word.
local lk = wrap("go {a:open the door|open the red door} now", 100)
local link
for i, line in ipairs(lk.lines) do
  for _, s in ipairs(line.segs) do
    if s.link then link = link or s.link assert(s.link == link, "one target on line " .. i) end
  end
end
assert(link.cmd == "open the door" and #lk.lines == 3)
local w = textlayout.hit(lk, 35, 5)
assert(w and w.text == "open" and w.link == link)
w = textlayout.hit(lk, 5, 25)
assert(w and w.text == "the" and w.link == link)
assert(textlayout.hit(lk, 25, 5) == nil, "the space between words hits nothing")
assert(textlayout.hit(lk, 5, 500) == nil)
local plain = textlayout.hit(wrap("take the lamp", 200), 95, 3)
assert(plain.text == "lamp" and plain.link == nil)

-- With the real font: every line fits the width, nothing is lost, and a
-- long word is cut at character boundaries.
local font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
local font = gfx.font(font_path, 18)
if font then
  local _, fh = font:size("x")
  local real = { height = fh, width = function(_, t) return (font:size(t)) end }
  local rfaces = { get = function() return real end }
  local text = "Über den Wolken muss die Freiheit wohl grenzenlos sein — "
    .. "Alle Ängste, alle Sorgen, sagt man, blieben darunter verborgen. "
    .. "Unzerbrechlichkeitsweltmeisterschaftsqualifikationsrunde!"
  for _, width in ipairs({ 120, 200, 333, 600 }) do
    local lay = textlayout.wrap(markup.parse(text)[1], width, rfaces)
    local words = {}
    for _, line in ipairs(lay.lines) do
      for _, s in ipairs(line.segs) do
        assert(s.x + s.w <= width, "line fits at width " .. width)
      end
      for _, wd in ipairs(line.words) do words[#words + 1] = wd.text end
    end
    local joined = table.concat(words):gsub("%s", "")
    assert(joined == text:gsub("%s", ""), "no character lost at width " .. width)
  end
  -- A link over two lines: one target, and a click on either line finds it.
  local lay = textlayout.wrap(markup.parse("Go {a:climb the stair|up the spiral stair} now")[1], 150, rfaces)
  local hits = {}
  for _, line in ipairs(lay.lines) do
    for _, s in ipairs(line.segs) do
      if s.link then
        local w = textlayout.hit(lay, s.x + 1, line.y + 1)
        hits[#hits + 1] = w.link
      end
    end
  end
  assert(#lay.lines >= 2 and #hits == 4 and hits[1] == hits[4] and hits[1].cmd == "climb the stair")
end
