-- The one markup reader, as the front end requires it and as the story
-- kit loads it: nesting, links, pictures, escapes, malformed tags shown as
-- text, the block structure (paragraphs, line breaks, headings), and the
-- plain text that is spoken, logged and checked by the libraries' tests.
local source = assert(os.getenv("LANTERNIX_SOURCE_DIR"), "LANTERNIX_SOURCE_DIR")
local kit_dir = source .. "/data/plumekit"
local kit = assert(loadfile(kit_dir .. "/kit.lua"))(kit_dir)
local sides = { { "front end", require("markup") }, { "kit", kit.markup } }
local I, B = 1, 2

-- Flattens blocks to a compact string: kind, then runs as text/style/@cmd.
local function shape(markup, text)
  local out = {}
  for _, b in ipairs(markup.parse(text)) do
    local parts = { b.kind }
    if b.kind == "image" then parts[2] = "[" .. b.file .. "|" .. b.alt .. "]" end
    for _, r in ipairs(b.runs or {}) do
      local s = r.text:gsub("\n", "\\n")
      if r.style ~= 0 then s = s .. "/" .. r.style end
      if r.link then s = s .. "@" .. r.link.cmd end
      parts[#parts + 1] = "[" .. s .. "]"
    end
    out[#out + 1] = table.concat(parts)
  end
  return table.concat(out, " ")
end

-- Input, blocks, plain text, link commands.
local cases = {
  { "plain text", "text[plain text]", "plain text", {} },
  { "a {i:dusty {b:old}} room", "text[a ][dusty /" .. I .. "][old/" .. (I + B) .. "][ room]", "a dusty old room", {} },
  { "{i:{b:x}}", "text[x/" .. (I + B) .. "]", "x", {} },
  { "{a:take lamp|the {b:brass} lamp}", "text[the @take lamp][brass/" .. B .. "@take lamp][ lamp@take lamp]",
    "the brass lamp", { "take lamp" } },
  { "go {a:north} or {a:take red key|the {i:red} key}", "text[go ][north@north][ or ][the @take red key][red/" .. I ..
    "@take red key][ key@take red key]", "go north or the red key", { "north", "take red key" } },
  { "{a:look|}", "text[look@look]", "look", { "look" } },
  { "{b:{a:look}}", "text[look/" .. B .. "@look]", "look", { "look" } },
  { "{a:x} {a:y|Y} {a:x}", "text[x@x][ ][Y@y][ ][x@x]", "x Y x", { "x", "y", "x" } },
  -- escapes outside and inside tags; surplus closing braces are literal
  { "{{x}} and {i:y}}}", "text[{x} and ][y}/" .. I .. "]", "{x} and y}", {} },
  { "{b:x}}}", "text[x}/" .. B .. "]", "x}", {} },
  { "{a:say {{hi}}|Say}", "text[Say@say {hi}]", "Say", { "say {hi}" } },
  -- malformed or unknown tags stay visible as text
  { "{x:y}", "text[{x:y}]", "{x:y}", {} },
  { "{i:unclosed", "text[{i:unclosed]", "{i:unclosed", {} },
  { "{oops} {i:never closed", "text[{oops} {i:never closed]", "{oops} {i:never closed", {} },
  { "{x:y} a } b {", "text[{x:y} a } b {]", "{x:y} a } b {", {} },
  { "{b:bold {i:open}", "text[bold {i:open/" .. B .. "]", "bold {i:open", {} },
  -- blocks: blank line splits, single newline is a line break
  { "one\ntwo\n\nthree", "text[one][\\n][two] text[three]", "one\ntwo\n\nthree", {} },
  { "one\n  \n\n\nthree  ", "text[one] text[three]", "one\n  \n\n\nthree  ", {} },
  { "{h:The Hall}\nDusty.", "heading[The Hall] text[Dusty.]", "The Hall\nDusty.", {} },
  -- pictures: a block of their own; their alt text in brackets
  { "{img:p.png|A lamp}", "image[p.png|A lamp]", "[A lamp]", {} },
  { "Before {img:pics/a.png|A map} after", "text[Before] image[pics/a.png|A map] text[after]", "Before [A map] after", {} },
  { "{img:b.png}", "image[b.png|]", "", {} },
}
for _, side in ipairs(sides) do
  local name, markup = side[1], side[2]
  for _, c in ipairs(cases) do
    local got = shape(markup, c[1])
    assert(got == c[2], ("%s: %q: got %s, want %s"):format(name, c[1], got, c[2]))
    local text, links = markup.plain(c[1])
    assert(text == c[3], ("%s: plain of %q: %q"):format(name, c[1], text))
    assert(table.concat(links, "|") == table.concat(c[4], "|"), ("%s: links of %q"):format(name, c[1]))
  end
end

-- From here on one module: both sides load the same file.
local markup = require("markup")

-- One link cut into runs keeps one target object.
local runs = markup.parse("{a:open door|the {i:red} door}")[1].runs
assert(#runs == 3 and runs[1].link == runs[2].link and runs[2].link == runs[3].link)
assert(#markup.links(markup.parse("{a:x} {a:y|Y} {a:x}")) == 3)

-- Deep or unclosed nesting neither overflows nor hangs.
local deep = string.rep("{i:", 5000) .. "x"
assert(markup.plain(deep) == deep)
local closed = string.rep("{b:", 100) .. "x" .. string.rep("}", 100)
assert(markup.plain(closed):find("x", 1, true))

-- Written markup reads back: escaped text shows literally, link commands
-- lose the characters that would end them.
local typed = "say {b:hi} }{"
assert(markup.plain(markup.esc(typed)) == typed)
assert(shape(markup, markup.esc(typed)) == "text[say {b:hi} }{]")
assert(select(2, markup.plain(markup.link("say {hi}|x", "it")))[1] == "say hix")
assert(markup.plain(markup.tag("h", "Hall") .. " " .. markup.img("a.png", "Map")) == "Hall [Map]")

-- Escaped player text inside tags: "}}" is a brace while enough closing
-- braces follow to close the open tags.
for _, t in ipairs({ "a}b", "x}", "}}{", "{b:no}" }) do
  local got = markup.parse("{i:{b:" .. markup.esc(t) .. "}}")[1].runs
  assert(#got == 1 and got[1].text == t and got[1].style == I + B, t)
end
print("shared_markup: ok")
