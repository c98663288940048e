-- Closing and reopening a game shows exactly the screen it was closed on:
-- after a jump back on the timeline, after a restore and after a restart.
-- The timeline lists turns as the player made them (a restore from the
-- menu as a restore, not as an engine command), numbered in one column.
local drive = require("drive")
local S = drive.start()
local app = drive.app

local function open()
  drive.type("lighthouse")
  drive.key("return")
  assert(S.screen == "game", S.panel and S.panel.text)
end

-- The text of the screen's blocks (without the welcome note of a resume).
local function shown()
  local out = {}
  for i = 1, #S.tr.blocks do
    local line = drive.transcript_text(i):match("^[^\n]*")
    if not line:find("Welcome back", 1, true) then out[#out + 1] = line end
  end
  return table.concat(out, "\n")
end

local function reopen_shows_same(label)
  local before, status = shown(), S.status
  app.close_game()
  open()
  local after = shown()
  assert(after == before, label .. ":\n--- closed on\n" .. before .. "\n--- reopened\n" .. after)
  assert(S.status == status, label .. ": status " .. S.status .. " after " .. status)
end

open()
for _, c in ipairs({ "w", "e", "e", "n" }) do drive.command(c) while S.more do drive.key("space") end end
drive.key("f9") drive.key("up") drive.key("up") drive.key("return")
assert(not S.menu)
assert(S.status:find("Turns: 2", 1, true), S.status)
assert(not shown():find("> n", 1, true), "the jump took the last turns off the screen:\n" .. shown())
reopen_shows_same("after a timeline jump")

-- A restore from the menu: one notice, the game's.
drive.command("n")
drive.key("escape") drive.menu_focus("Save…") drive.key("return")
drive.key("u", "left ctrl") drive.type("watch") drive.key("return")
for _ = 1, 7 do drive.command("z") end
drive.command("s")
drive.key("escape") drive.menu_focus("Restore…") drive.key("return")
drive.key("return")
local text = shown()
local _, notices = text:gsub("[Rr]estor", "")
assert(notices == 1, "one restore notice:\n" .. text)

-- The timeline shows the restore as the player chose it, with numbers in
-- one column.
local tl = app.tool("timeline")
assert(#tl.entries >= 10, #tl.entries .. " turns")
drive.key("f9")
local labels = {}
for _, it in ipairs(S.menu.items) do labels[#labels + 1] = it.label end
local all = table.concat(labels, "\n")
assert(not all:find("@load", 1, true), "no engine command in the timeline:\n" .. all)
assert(all:find("Restore “watch”", 1, true), all)
local face = S.ui:get(0)
-- Items 2 .. turns + 1 are the turns.
local x1 = face:width(labels[2]:match("^(.-%.)"))
local x10 = face:width(labels[#tl.entries + 1]:match("^(.-%.)"))
assert(x1 == x10, "turn numbers end in one column: " .. x1 .. " " .. x10 .. "\n" .. all)
drive.key("escape")
reopen_shows_same("after a restore")

-- A restart from the menu.
drive.key("escape") drive.menu_focus("Restart") drive.key("return")
assert(S.status:find("Turns: 0", 1, true), S.status)
reopen_shows_same("after a restart")
print("real_reopen: ok")
