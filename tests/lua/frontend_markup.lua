-- Markup parsing: nesting, links, pictures, escapes, malformed tags shown
-- as text, and the block structure (paragraphs, line breaks, headings).
local markup = require("markup")
local I, B = markup.ITALIC, markup.BOLD

-- Flattens blocks to a compact string: kind, then runs as text/style/@cmd.
local function shape(text)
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

local cases = {
  { "plain text", "text[plain text]" },
  { "a {i:dusty {b:old}} room", "text[a ][dusty /" .. I .. "][old/" .. (I + B) .. "][ room]" },
  { "{a:take lamp|the {b:brass} lamp}", "text[the @take lamp][brass/" .. B .. "@take lamp][ lamp@take lamp]" },
  { "go {a:north}.", "text[go ][north@north][.]" },
  { "{a:look|}", "text[look@look]" },
  { "{b:{a:look}}", "text[look/" .. B .. "@look]" },
  -- escapes outside and inside tags; surplus closing braces are literal
  { "{{x}} and {i:y}}}", "text[{x} and ][y}/" .. I .. "]" },
  { "{a:say {{hi}}|Say}", "text[Say@say {hi}]" },
  -- malformed or unknown tags stay visible as text
  { "{oops} {i:never closed", "text[{oops} {i:never closed]" },
  { "{x:y} a } b {", "text[{x:y} a } b {]" },
  { "{b:bold {i:open}", "text[bold {i:open/" .. B .. "]" },
  -- blocks: blank line splits, single newline is a line break
  { "one\ntwo\n\nthree", "text[one][\\n][two] text[three]" },
  { "one\n  \n\n\nthree  ", "text[one] text[three]" },
  { "{h:The Hall}\nDusty.", "heading[The Hall] text[Dusty.]" },
  { "Before {img:pics/a.png|A map} after", "text[Before] image[pics/a.png|A map] text[after]" },
  { "{img:b.png}", "image[b.png|]" },
}
for _, c in ipairs(cases) do
  local got = shape(c[1])
  assert(got == c[2], ("%q: got %s, want %s"):format(c[1], got, c[2]))
end

-- One link cut into runs keeps one target object.
local runs = markup.parse("{a:open door|the {i:red} door}")[1].runs
assert(#runs == 3 and runs[1].link == runs[2].link and runs[2].link == runs[3].link)
assert(#markup.links(markup.parse("{a:x} {a:y|Y} {a:x}")) == 3)

-- Deep or unclosed nesting neither overflows nor hangs.
local deep = string.rep("{i:", 5000) .. "x"
assert(markup.strip(deep) == deep)
local closed = string.rep("{b:", 100) .. "x" .. string.rep("}", 100)
assert(markup.strip(closed):find("x", 1, true))

-- Stripping (speech, transcript files) and escaping (echoed input).
assert(markup.strip("{h:Hall} {a:take lamp|The lamp} {img:a.png|Map} {{ok}}") == "Hall The lamp [Map] {ok}")
local typed = "say {b:hi} }{"
assert(markup.strip(markup.escape(typed)) == typed)
assert(shape(markup.escape(typed)) == "text[say {b:hi} }{]")

-- Escaped player text inside tags: "}}" is a brace while enough closing
-- braces follow to close the open tags.
for _, typed in ipairs({ "a}b", "x}", "}}{", "{b:no}" }) do
  local got = markup.parse("{i:{b:" .. markup.escape(typed) .. "}}")[1].runs
  assert(#got == 1 and got[1].text == typed and got[1].style == I + B, typed)
end
