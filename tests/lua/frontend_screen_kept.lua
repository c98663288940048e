-- The screen kept for the next opening: the texts shown last, oldest
-- first, with the turn each came in; notes marked not to be kept left
-- out; at most so many texts and so many bytes, a long last text cut
-- from its start on a character boundary (a game that answers with
-- megabytes must not make the state file too large to read back).
local transcript = require("transcript")

local tr = transcript.new()
tr:add("First answer.", "output")
tr.turn = 1
tr:add("> look", "input")
tr:add("{i:Welcome back.}", "note", { kept = false })
tr:add("Second answer.\n\nIn two paragraphs.", "output")
local kept = tr:screen(10, 1000)
local got = {}
for _, k in ipairs(kept) do got[#got + 1] = k.role .. "@" .. k.turn .. ":" .. k.text end
assert(table.concat(got, "|") == "output@0:First answer.|input@1:> look|output@1:Second answer.\n\nIn two paragraphs.",
  table.concat(got, "|"))
assert(#tr:screen(2, 1000) == 2 and tr:screen(2, 1000)[1].text == "> look", "the last texts")

-- Bytes: the newest whole, an older one cut from its start.
local big = transcript.new()
big:add(("é"):rep(300), "output")
big:add(("x"):rep(500) .. " the end.", "output")
kept = big:screen(10, 800)
local total = 0
for _, k in ipairs(kept) do total = total + #k.text end
assert(#kept == 2 and total <= 800, #kept .. " texts, " .. total .. " bytes")
assert(kept[2].text:find(" the end.$"), "the newest text whole")
assert(kept[1].text:byte(1) == 0xC3 and #kept[1].text % 2 == 0, "cut on a character boundary")
assert(#big:screen(10, 100)[1].text <= 100 and big:screen(10, 100)[1].text:find("the end.$"), "one text cut")
print("frontend_screen_kept: ok")
