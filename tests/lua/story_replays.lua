-- Fixture games played by the real player's regression replay: each
-- folder of tests/fixtures/stories with a walkthrough.txt is replayed and
-- must match its expected.txt line for line, or, for a game that must not
-- start, fail with every line of its error.txt on standard error.
local t = require("stories.support")
local player = t.binary .. "/lanternix"
local tmp = t.tmpdir()

local function replay(dir, extra)
  local err = tmp .. "/stderr"
  local cmd = string.format("'%s' --replay '%s/walkthrough.txt' %s '%s' > '%s/stdout' 2> '%s'; echo $?",
    player, dir, extra or "", dir, tmp, err)
  local status = tonumber(t.shell(cmd):match("%d+"))
  return status, t.read(err) or "", t.read(tmp .. "/stdout") or ""
end

local played = 0
for name in t.shell("ls '" .. t.fixtures .. "'"):gmatch("[^\n]+") do
  local dir = t.fixtures .. "/" .. name
  if t.read(dir .. "/walkthrough.txt") then
    if t.read(dir .. "/expected.txt") then
      local status, err = replay(dir, "--expect '" .. dir .. "/expected.txt'")
      assert(status == 0, name .. ": the replay differs from expected.txt (status " .. tostring(status) .. "):\n" .. err)
      played = played + 1
    elseif t.read(dir .. "/error.txt") then
      local status, err = replay(dir)
      assert(status == 1, name .. ": a game that must not start exits 1, not " .. tostring(status))
      for line in t.read(dir .. "/error.txt"):gmatch("[^\n]+") do
        assert(err:find(line, 1, true), name .. ": the error names " .. line .. "\n" .. err)
      end
      played = played + 1
    end
  end
end
assert(played >= 4, "the fixture games were replayed: " .. played)
print("story_replays: ok, " .. played .. " fixtures")
