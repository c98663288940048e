-- Typography of story text: quotes open and close by what comes before
-- them, also across the runs of a paragraph; apostrophes; dashes and
-- ellipses; hyphens in words, numbers and bullets left alone; the plain
-- form turns the characters back.
local typography = require("typography")
local markup = require("markup")

local cases = {
  { [["Keep it," says Maren.]], [[“Keep it,” says Maren.]] },
  { [[The keeper's cottage; the keepers' boats.]], [[The keeper’s cottage; the keepers’ boats.]] },
  { [['Mind the stair,' she said.]], [[‘Mind the stair,’ she said.]] },
  { [[He said ("no").]], [[He said (“no”).]] },
  { [[Wait--no. Wait---yes.]], [[Wait—no. Wait—yes.]] },
  { [[North - or south.]], [[North – or south.]] },
  { [[A well-kept path, 3-4 miles; -5 degrees.]], [[A well-kept path, 3-4 miles; -5 degrees.]] },
  { [[And then... nothing....]], [[And then… nothing….]] },
  { [[--"Who's there?"]], [[—“Who’s there?”]] },
  { [[a ' alone]], [[a ’ alone]] },
  { "", "" },
}
for _, c in ipairs(cases) do
  local got = typography.convert(c[1], "")
  assert(got == c[2], ("%q gave %q, not %q"):format(c[1], got, c[2]))
  assert(typography.plain(got):gsub("%-%-%-", "--") == c[1]:gsub("%-%-%-", "--"), "plain again: " .. got)
end

-- A quote opened in one run closes in the next; link commands stay as written.
local block = markup.parse([[She said "{i:go}" and {a:ask "maren"|asked "why"}.]])[1]
local set = typography.block(block)
local text = {}
for _, r in ipairs(set.runs) do text[#text + 1] = r.text end
assert(table.concat(text) == [[She said “go” and asked “why”.]], table.concat(text))
assert(set.runs[2].style == markup.ITALIC, "runs keep their style")
local link
for _, r in ipairs(set.runs) do link = link or r.link end
assert(link and link.cmd == [[ask "maren"]], "the link's command is unchanged")
assert(block.runs[1].text == [[She said "]], "the parsed block is left as it was")
print("frontend_typography: ok")
