-- Every demo game is won by its walkthrough through the real engine: each
-- command understood, the story ended with the walkthrough's expected
-- text, no engine error stored. The packed forms made by the build (a
-- .gpk archive and a folder with data.gpk) are played the same way.
local t = require("stories.support")

local function play(game_path, walkthrough, label)
  t.open(game_path)
  local commands, expect = t.walkthrough(walkthrough)
  assert(#commands > 0 and #expect > 0, label .. ": the walkthrough has commands and an expect line")
  local _, ok = t.cmd("@start")
  assert(ok, label .. ": @start")
  local text
  for i, c in ipairs(commands) do
    local accepted
    text, accepted = t.cmd(c)
    assert(accepted, string.format("%s, line %d %q not accepted:\n%s", label, i, c, text))
    assert(parlour.error() == nil, label .. ": engine error after " .. c .. ": " .. tostring(parlour.error()))
  end
  assert(text:find("*** The End ***", 1, true), label .. ": the story ends:\n" .. text)
  for _, e in ipairs(expect) do
    assert(text:find(e, 1, true), label .. ": the end says " .. e .. ":\n" .. text)
  end
  local _, ok2 = t.cmd("look")
  assert(not ok2, label .. ": after the end, play stops")
  parlour.done()
end

local played, games = 0, {}
for name in t.shell("ls '" .. t.games .. "'"):gmatch("[^\n]+") do
  local dir = t.games .. "/" .. name
  local walkthrough = dir .. "/walkthrough.txt"
  if t.read(walkthrough) then
    play(dir, walkthrough, name)
    games[#games + 1] = name
    played = played + 1
  end
end
assert(played >= 3, "every demo game was played")

-- The packed forms the build made of each: a .gpk archive and a folder
-- with data.gpk.
local packed = t.binary .. "/games"
for _, name in ipairs(games) do
  for _, form in ipairs({ name .. ".gpk", name .. "-datagpk" }) do
    local path = packed .. "/" .. form
    if t.shell("ls -d '" .. path .. "' 2>/dev/null") == "" then error("the build did not make " .. path) end
    play(path, t.games .. "/" .. name .. "/walkthrough.txt", form)
    played = played + 1
  end
end
print("story_walkthroughs: ok, " .. played .. " games won")
