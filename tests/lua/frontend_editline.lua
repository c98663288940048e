-- The command line: editing keys, UTF-8 caret moves, history and Tab
-- completion.
local editline = require("editline")
local CTRL = { ctrl = true }

local function state(e)
  return e.text:sub(1, e.caret) .. "|" .. e.text:sub(e.caret + 1)
end
local function run(text, caret, keys)
  local e = editline.new()
  e:set(text)
  e.caret = caret
  for _, k in ipairs(keys) do
    if type(k) == "table" then e:key(k[1], CTRL)
    elseif k:sub(1, 1) == "+" then e:insert(k:sub(2))
    else e:key(k) end
  end
  return state(e)
end

local cases = {
  -- start text, caret, keys ({k} = with Ctrl, "+s" = typed), result
  { "take lamp", 9, { "left", "left", "+x" }, "take lax|mp" },
  { "take lamp", 9, { "home", "+>" }, ">|take lamp" },
  { "take lamp", 0, { "end", "backspace" }, "take lam|" },
  { "take lamp", 0, { "delete", "delete" }, "|ke lamp" },
  { "héllo", 3, { "left" }, "h|éllo" },
  { "héllo", 1, { "right" }, "hé|llo" },
  { "héllo", 3, { "backspace" }, "h|llo" },
  { "héllo", 1, { "delete" }, "h|llo" },
  { "put red key in box", 18, { { "left" } }, "put red key in |box" },
  { "put red key in box", 18, { { "left" }, { "left" }, { "left" } }, "put red |key in box" },
  { "put red key in box", 0, { { "right" } }, "put| red key in box" },
  { "put red key in box", 4, { { "right" } }, "put red| key in box" },
  { "put red key in box", 11, { { "w" } }, "put red | in box" },
  { "put red key   ", 14, { { "w" } }, "put red |" },
  { "put red key in box", 7, { { "u" } }, "| key in box" },
  { "put red key in box", 7, { { "k" } }, "put red|" },
  { "", 0, { "left", "backspace", "delete", { "w" }, "right" }, "|" },
  { "ab", 1, { "+\tc\n" }, "ac|b" },
}
for _, c in ipairs(cases) do
  local got = run(c[1], c[2], c[3])
  assert(got == c[4], ("%q: got %q, want %q"):format(c[1], got, c[4]))
end

-- Enter submits; unknown keys are left to the caller.
local e = editline.new()
assert(e:key("return") == "submit" and e:key("f5") == false)

-- History: Up/Down walk it, the draft comes back, repeats and blanks are
-- not stored, the list is bounded.
local h = {}
e = editline.new(h)
for _, line in ipairs({ "look", "look", "  ", "take lamp", "north" }) do e:remember(line, 3) end
assert(#h == 3 and h[1] == "look" and h[3] == "north")
e:insert("dra")
e:key("up") assert(e.text == "north" and e.caret == 5)
e:key("up") e:key("up") e:key("up") assert(e.text == "look")
e:key("down") assert(e.text == "take lamp")
e:key("down") e:key("down") assert(e.text == "dra", "draft restored")
e:remember("x", 3)
assert(#h == 3 and h[1] == "take lamp" and h[3] == "x")

-- Tab completion: unique match completes with a space; several complete
-- the common prefix, then Tab cycles; UTF-8 prefixes stay whole.
local words = { "lamp", "lantern", "lattice", "look", "éclair", "éclat" }
local function cands(prefix)
  local out = {}
  for _, w in ipairs(words) do if w:sub(1, #prefix) == prefix then out[#out + 1] = w end end
  return out
end
e = editline.new()
e:insert("take lo")
assert(e:complete(cands) == "look" and state(e) == "take look |")
e:set("take la")
e:complete(cands)
assert(state(e) == "take la|")
e:complete(cands) assert(state(e) == "take lamp|")
e:complete(cands) assert(state(e) == "take lantern|")
e:key("left")
e:set("é")
e:complete(cands) assert(state(e) == "écla|")
e:set("xyz") assert(e:complete(cands) == nil and state(e) == "xyz|")
