-- UTF-8 stepping through system.utf_*: the character rule, positions and
-- what counts as no text.
local euro, hello, stray, six = "A\226\130\172B", "h\195\169llo", "\128\128\128", "\248\128\129\130\131\132"

-- { function, expected, arguments... }
local cases = {
  { "utf_next", 2, "\195\169", 1 },
  { "utf_next", 1, "\195\169", 2 },       -- a lone continuation byte at the end
  { "utf_next", 0, "\195\169", 3 },
  { "utf_next", 2, hello, 2 },
  { "utf_next", 1, hello, 3 },
  { "utf_next", 1, hello },               -- position 1 by default
  { "utf_next", 0, "abc", 4 },
  { "utf_next", 0, "abc", 0 },
  { "utf_next", 3, stray, 1 },
  { "utf_next", 6, six, 1 },
  { "utf_next", 0, "ab\0cd", 4 },         -- a zero byte ends the text
  { "utf_next", 0, "abc", 1e10 },
  { "utf_next", 0, nil, 1 },
  { "utf_next", 1, 12, 2 },               -- a number is its text
  { "utf_prev", 2, "\195\169", 2 },
  { "utf_prev", 1, "\195\169", 1 },
  { "utf_prev", 2, "\195\169", 0 },
  { "utf_prev", 2, hello, 3 },
  { "utf_prev", 2, "h\195\169" },         -- the last character by default
  { "utf_prev", 1, "h\195\169", -1 },
  { "utf_prev", 1, "ABC", -1 },
  { "utf_prev", 0, "abc", 10 },
  { "utf_prev", 3, stray, 3 },
  { "utf_prev", 6, six, 6 },
  { "utf_prev", 1, "ab\0cd", 0 },
  { "utf_prev", 0, nil },
  { "utf_len", 5, hello },
  { "utf_len", 3, euro },
  { "utf_len", 1, stray },
  { "utf_len", 2, six .. "x" },
  { "utf_len", 2, "ab\0cd" },
  { "utf_len", 0, "" },
  { "utf_len", 0, nil },
  { "utf_len", 0 },
  { "utf_len", 5, 12345 },
}
for i, c in ipairs(cases) do
  local n = select("#", unpack(c))
  local got = { system[c[1]](select(3, unpack(c, 1, n))) }
  assert(#got == 1 and got[1] == c[2],
    string.format("case %d: %s gives %s, want %s", i, c[1], tostring(got[1]), c[2]))
end

-- utf_sym: the first character and its length, or nothing.
local sym_cases = {
  { { "\195\169a" }, { "\195\169", 2 } },
  { { "a\195\169" }, { "a", 1 } },
  { { stray .. "x" }, { stray, 3 } },
  { { "\195" }, { "\195", 1 } },
  { { 42 }, { "4", 1 } },
  { { "" }, {} },
  { { "\0a" }, {} },
  { { nil }, {} },
  { {}, {} },
}
for i, c in ipairs(sym_cases) do
  local got = { system.utf_sym(unpack(c[1], 1, #c[1] > 0 and 1 or 0)) }
  assert(#got == #c[2] and got[1] == c[2][1] and got[2] == c[2][2],
    string.format("utf_sym case %d: %d results, %q %s", i, #got, tostring(got[1]), tostring(got[2])))
end

for _, f in ipairs({ "utf_next", "utf_prev", "utf_len", "utf_sym" }) do
  local ok, err = pcall(system[f], {})
  assert(not ok and err:find("string expected"), f .. " with a table raises: " .. tostring(err))
end
print("system_utf: ok")
