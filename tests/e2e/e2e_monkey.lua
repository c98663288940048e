-- Random input for a while, in the library, the game and the menus: the
-- player must never report a failure of its own, and must still answer.
local drive = require("drive")
local S = drive.start()
local app = drive.app

local failures = {}
local real_log = system.log
system.log = function(text)
  if text:find("^Lanternix:") then failures[#failures + 1] = text end
  real_log(text)
end
system.speak = function() end

local keys = { "return", "escape", "up", "down", "left", "right", "tab", "backspace", "delete", "home",
  "end", "pageup", "pagedown", "f1", "f8", "space", "1", "2", "a", "u", "k", "w", "=", "-", "0" }
local mods = { {}, {}, {}, { "left ctrl" }, { "left shift" } }
local texts = { "n", "look", "take lamp", "talk", "1", "2", "é", "日本", "{b:", "}}", " ", "long" }
local seed = 12345
local function rnd(n) seed = (seed * 1103515245 + 12345) % 2147483648 return seed % n + 1 end

app.open_game(os.getenv("LANTERNIX_SOURCE_DIR") .. "/tests/e2e/data/games/lamplight")
for i = 1, 1500 do
  local r = rnd(100)
  if r <= 45 then
    local m = mods[rnd(#mods)]
    local k = keys[rnd(#keys)]
    -- Quitting is tried separately below.
    local it = S.menu and S.menu.items[S.menu.index]
    local quitting = it and it.label == "Quit" and (k == "return" or k == "space")
    if not quitting then drive.key(k, unpack(m)) end
  elseif r <= 75 then
    drive.type(texts[rnd(#texts)])
  elseif r <= 90 then
    local x, y = rnd(S.W) - 1, rnd(S.H) - 1
    local item = S.menu and S.menu:item_at(x, y)
    if not (item and S.menu.items[item].label == "Quit") then drive.click(x, y) end
  elseif r <= 97 then
    testhost.wheel(rnd(7) - 4)
    drive.pump()
  else
    testhost.resize(200 + rnd(900), 150 + rnd(700))
    drive.pump()
  end
  assert(S.running, "the player stopped after event " .. i)
  if S.screen == "library" and not S.panel and rnd(10) == 1 then
    app.open_game(os.getenv("LANTERNIX_SOURCE_DIR") .. "/tests/e2e/data/games/lamplight")
  end
  assert(#failures == 0, "failure after event " .. i .. ": " .. tostring(failures[1]))
end
assert(#failures == 0, failures[1])
do
  require("menus").close_all()
  if S.panel then drive.key("return") end
  if S.screen ~= "game" then app.open_game(os.getenv("LANTERNIX_SOURCE_DIR") .. "/tests/e2e/data/games/lamplight") end
  while S.more do drive.key("space") end
  drive.key("u", "left ctrl")
  drive.command("look")
  assert(drive.transcript_text(#S.tr.blocks - 2):find("input:> look", 1, true), "still answering")
  testhost.quit()
  drive.pump()
end
assert(not S.running and not S.session)
print("turns played: " .. S.tr.turn .. ", frames drawn: " .. S.frames)
