-- A story's timed input in the player (tests/zmachine/stories/timer.inf):
-- with no key pressed, the timer's ticks show and update the status bar
-- while the line typed so far stays in the command line; the third tick
-- ends the line, which becomes the story's command (one turn); a timed
-- key read ends the same way; the time stands still under a menu; an
-- untimed read sets no timer. The clock is the real one: the script only
-- waits, long enough for a loaded machine.
local drive = require("drive")
local story = drive.test_story("timer.z5")
local S = drive.start(story)
local app = drive.app
local game = require("game")
local timeline = app.tool("timeline")

assert(S.screen == "game", S.panel and S.panel.text)
assert(drive.transcript_text():find("A clock is ticking", 1, true), drive.transcript_text())
assert(game.timer and game.timer.seconds == 0.1, "the read's time limit of one tenth")
assert(app.wait_time() <= 0.1, "the idle loop wakes for the timer: " .. app.wait_time())

-- Pumps the player (no input) until the transcript has `text`, calling
-- each() after every pass; fails after a minute.
local function wait_for(text, each)
  local deadline = system.time() + 60
  while not drive.transcript_text():find(text, 1, true) do
    assert(system.time() < deadline, "never came: " .. text .. "\n" .. drive.transcript_text())
    system.wait(0.02)
    drive.pump()
    if each then each() end
  end
end

-- The time stands still while a menu covers the story.
drive.key("escape")
assert(S.menu, "the player's menu is open")
system.wait(0.4)
drive.pump()
system.wait(0.4)
drive.pump()
assert(not drive.transcript_text():find("[tick", 1, true), "no tick under the menu")
drive.key("escape")
assert(not S.menu)

local turns = #timeline.entries
drive.type("wai")
local seen_waiting = false
wait_for("[tick 3]", function()
  local text = drive.transcript_text()
  if text:find("[tick 1]", 1, true) and not text:find("[tick 3]", 1, true) then
    seen_waiting = true
    assert(S.edit.text == "wai", "the line typed so far stays: " .. S.edit.text)
    assert(#timeline.entries == turns, "a tick is not a turn")
    assert(S.status:find("Ticks: [12]"), "the status bar follows the timer: " .. S.status)
  end
end)
assert(seen_waiting, "a tick came before the timer ended the line")
wait_for("Time ran out on the line \"wai\".")
assert(S.edit.text == "", "the line went to the story")
assert(#timeline.entries == turns + 1, "the line the timer ended is one turn")
assert(not drive.transcript_text():find("> wai", 1, true), "no Return was pressed: no echo")

-- A timed key read ends at its second tick; no key pressed.
wait_for("No key came.")
assert(drive.transcript_text():find("[key tick 2]", 1, true), drive.transcript_text())
assert(#timeline.entries == turns + 2, "the key the timer ended is a turn too")

-- The last reads have no time limit: no timer, and a typed command as ever.
assert(game.input == "line" and game.timer == nil, "untimed")
assert(app.wait_time() > 1, "the idle loop sleeps: " .. app.wait_time())
drive.command("hello")
assert(drive.transcript_text():find("Untimed: \"hello\"", 1, true), drive.transcript_text())

-- Undo along the timeline: back over "hello", then over the turn the
-- timer ended, to the timed key read again (kept by a save: the ticks
-- before it are not replayed).
drive.key("escape") drive.menu_focus("Undo") drive.key("return")
assert(not drive.transcript_text():find("Untimed", 1, true), drive.transcript_text())
assert(game.input == "line" and game.timer == nil, "back before \"hello\"")
drive.key("escape") drive.menu_focus("Undo") drive.key("return")
assert(game.input == "key" and game.timer, "back at the timed key read")
assert(S.status:find("Ticks: 3", 1, true), S.status)
app.quit()
