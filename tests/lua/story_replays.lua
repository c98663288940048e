-- Fixture games played by the real player's regression replay: each
-- folder of tests/fixtures/stories with a walkthrough.txt is replayed and
-- must match its expected.txt line for line, also packed into an archive,
-- or, for a game that must not start, fail with every line of its
-- error.txt on standard error.
local t = require("stories.support")
local player = t.binary .. "/lanternix"
local tmp = t.tmpdir()

local function replay(dir, extra, game)
  local err = tmp .. "/stderr"
  local cmd = string.format("'%s' --replay '%s/walkthrough.txt' %s '%s' > '%s/stdout' 2> '%s'; echo $?",
    player, dir, extra or "", game or dir, tmp, err)
  local status = tonumber(t.shell(cmd):match("%d+"))
  return status, t.read(err) or "", t.read(tmp .. "/stdout") or ""
end

local function pack(dir, name)
  local out = tmp .. "/" .. name .. ".gpk"
  local status = t.shell(string.format("'%s/lanternix-pack' '%s' '%s' 2>/dev/null; echo $?", t.binary, out, dir))
  assert(tonumber(status:match("%d+")) == 0, "packing " .. dir)
  return out
end

local played = 0
for name in t.shell("ls '" .. t.fixtures .. "'"):gmatch("[^\n]+") do
  local dir = t.fixtures .. "/" .. name
  if t.read(dir .. "/walkthrough.txt") then
    if t.read(dir .. "/expected.txt") then
      local expect = "--expect '" .. dir .. "/expected.txt'"
      local status, err = replay(dir, expect)
      assert(status == 0, name .. ": the replay differs from expected.txt (status " .. tostring(status) .. "):\n" .. err)
      status, err = replay(dir, expect, pack(dir, name))
      assert(status == 0, name .. ", packed: the replay differs from expected.txt:\n" .. err)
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

-- A packed game whose picture is missing does not match: the replay says
-- the picture is missing where the expected transcript shows it.
local broken = tmp .. "/pictures-broken"
t.shell(string.format("cp -r '%s/pictures' '%s' && rm '%s/pics/dot.png'", t.fixtures, broken, broken))
local status, err = replay(t.fixtures .. "/pictures", "--expect '" .. t.fixtures .. "/pictures/expected.txt'",
  pack(broken, "pictures-broken"))
assert(status == 1 and err:find("got:      White walls. [missing picture pics/dot.png: three dots]", 1, true),
  "a missing picture fails the replay: " .. err)
print("story_replays: ok, " .. played .. " fixtures")
