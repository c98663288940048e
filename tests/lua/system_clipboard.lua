-- The clipboard through system.set_clipboard and system.get_clipboard:
-- texts come back byte for byte; a text SDL would cut short is refused and
-- leaves the clipboard as it was. Also run under a real X server
-- (tests/e2e/xvfb_clipboard.lua).
local texts = {
  "plain",
  "two lines\nand a tab\there",
  "accents \xC3\xA9t\xC3\xA9, quotes \xE2\x80\x9Cso\xE2\x80\x9D, CJK \xE9\x9B\xAA, emoji \xF0\x9F\x99\x82",
  ("long text "):rep(2000),
}
for _, t in ipairs(texts) do
  assert(system.set_clipboard(t) == true, "set " .. t:sub(1, 20))
  local back = system.get_clipboard()
  assert(back == t, ("read back %q"):format(back:sub(1, 40)))
end

local ok, err = system.set_clipboard("before\0after")
assert(ok == nil and err == "the text holds a zero byte", tostring(err))
assert(system.get_clipboard() == texts[#texts], "a refused text leaves the clipboard alone")

assert(system.set_clipboard("") == true)
assert(system.get_clipboard() == "", "an empty clipboard reads as an empty text")
assert(system.set_clipboard(42) == true and system.get_clipboard() == "42", "a number is taken as its text")
assert(not pcall(system.set_clipboard), "the text is required")
assert(not pcall(system.set_clipboard, {}), "a table is no text")
