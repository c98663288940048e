-- Selecting and copying: a paragraph dragged over and Ctrl+C puts its exact
-- text, as shown, on the system clipboard; a double click selects a word
-- (and does not type it); Ctrl+V pastes the clipboard's first line into the
-- command line; "Copy transcript" copies the session's transcript.
local drive = require("drive")
local storage = require("storage")
local typography = require("typography")
local S = drive.start()
assert(system.set_clipboard and system.get_clipboard, "this build has a clipboard")

drive.type("lighthouse")
drive.key("return")
assert(S.screen == "game", S.panel and S.panel.text)
drive.command("w")

-- The cottage's description: where its text starts and ends on screen.
local tr = S.tr
local para, first, last
for _, v in ipairs(tr.visible) do
  local b = tr.blocks[v.i]
  if b.runs and b.runs[1] and b.runs[1].text:find("^A low room") then
    para = b
    local lines = b.lay.lines
    local s0, l0 = lines[1].segs[1], lines[1]
    local sn, ln = lines[#lines].segs[#lines[#lines].segs], lines[#lines]
    first = { x = v.x + s0.x + 1, y = v.y + l0.y + math.floor(l0.h / 2) }
    last = { x = v.x + sn.x + sn.w + 3, y = v.y + ln.y + math.floor(ln.h / 2) }
  end
end
assert(para and #para.lay.lines >= 2, "the paragraph is on screen, on several lines")
local shown = {}
for _, r in ipairs(para.runs) do shown[#shown + 1] = r.text end
shown = typography.convert(table.concat(shown))

testhost.press(first.x, first.y)
drive.pump()
testhost.motion(math.floor((first.x + last.x) / 2), math.floor((first.y + last.y) / 2))
drive.pump()
testhost.motion(last.x, last.y)
drive.pump()
testhost.release(last.x, last.y)
drive.pump()
assert(S.edit.text == "", "a drag types nothing: " .. S.edit.text)
assert(drive.count(first.x, first.y - 2, last.x - first.x, last.y - first.y + 4, S.colours.selection, 3) > 100,
  "the selection is drawn")
drive.key("c", "left ctrl")
local copied = system.get_clipboard()
assert(copied == shown, "copied:\n" .. copied .. "\nshown:\n" .. shown)

-- A double click on a word: that word, and nothing typed.
local target
for _, v in ipairs(tr.visible) do
  for _, line in ipairs(tr.blocks[v.i].lay.lines) do
    for _, seg in ipairs(line.segs) do
      if seg.text == "dresser" and not target then target = { x = v.x + seg.x + 5, y = v.y + line.y + 5 } end
    end
  end
end
assert(target)
testhost.click(target.x, target.y, "left", 1)
testhost.click(target.x, target.y, "left", 2)
drive.pump()
assert(S.edit.text == "", "a double click types nothing: " .. S.edit.text)
drive.key("c", "left ctrl")
assert(system.get_clipboard() == "dresser", system.get_clipboard())

-- Pasting: the first line, as text typed.
assert(system.set_clipboard("open dresser\nand more"))
drive.key("v", "left ctrl")
assert(S.edit.text == "open dresser", S.edit.text)
drive.key("return")
assert(drive.transcript_text(#S.tr.blocks - 1):find("> open dresser", 1, true))

-- The whole session's transcript.
drive.key("escape") drive.menu_focus("Copy transcript") drive.key("return")
assert(system.get_clipboard() == storage.read_file(S.session.transcript_path), system.get_clipboard())
assert(system.get_clipboard():find("> open dresser", 1, true))
print("real_copy: ok")
