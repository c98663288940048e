-- game.info records: the known fields, cleaned and bounded; every problem
-- named (what lanternix-pack refuses); a text that is not a record.
local gameinfo = require("gameinfo")

local function read(text)
  local info, problems = gameinfo.read(text)
  return info, table.concat(problems, "; ")
end

local info, problems = read([[return { title = "  The\tDeep\nCave ", author = "A. Writer",
  blurb = "Down.", cover = "art/cover.PNG", version = "2" }]])
assert(problems == "", problems)
assert(info.title == "The Deep Cave" and info.author == "A. Writer" and info.blurb == "Down." and
  info.cover == "art/cover.PNG" and info.version == "2", info.title)

local cases = {
  -- text, fields kept, problems
  { [[return { title = "T", colour = "red" }]], "title", "unknown field colour" },
  { [[return { title = 5, author = "A" }]], "author", "title must be a text" },
  { [[return { title = "]] .. ("é"):rep(150) .. [[" }]], "title", "title is longer than 200 bytes" },
  { [[return { cover = "../x.png" }]], "", "cover must be a path inside the game" },
  { [[return { cover = "/etc/x.png" }]], "", "cover must be a path inside the game" },
  { [[return { cover = "a\\b.png" }]], "", "cover must be a path inside the game" },
  { [[return { cover = "art/" }]], "", "cover must name a file" },
  { [[return { cover = "cover.svg" }]], "", "cover must be a .png or .jpg picture" },
  { [[return {}]], "", "" },
}
for _, c in ipairs(cases) do
  local got, why = read(c[1])
  local keys = {}
  for k in pairs(got) do keys[#keys + 1] = k end
  table.sort(keys)
  assert(table.concat(keys, ",") == c[2] and why == c[3], c[1]:sub(1, 40) .. ": " .. table.concat(keys, ",") .. " / " .. why)
end
local long = gameinfo.read([[return { title = "]] .. ("é"):rep(150) .. [[" }]])
assert(#long.title == 200 and long.title:sub(-2) == "é", "cut on a character boundary")

for _, text in ipairs({ "return { title = ", "os.exit(1)", "return 5", ("x"):rep(gameinfo.MAX_BYTES + 1) }) do
  local none, why = gameinfo.read(text)
  assert(none == nil and #why == 1, text:sub(1, 20))
end
print("shared_gameinfo: ok")
