-- Keys pressed with Ctrl, Alt or Super held are commands, not typing: the
-- window system also sends their text (X11 sends "+" for Ctrl+plus), and
-- that text must not reach the command line. AltGr (the right Alt key)
-- still types the characters it is there for.
local drive = require("drive")
local S = drive.start(os.getenv("LANTERNIX_SOURCE_DIR") .. "/tests/e2e/data/games/lamplight")
assert(S.screen == "game", "the game opened")

-- A chord as the window system reports it: the modifier's key, the key and
-- its text, the releases.
local function chord(modifier, key, text)
  assert(testhost.key(modifier, "down"))
  assert(testhost.key(key, "down"))
  assert(testhost.text(text))
  assert(testhost.key(key, "up"))
  assert(testhost.key(modifier, "up"))
  drive.pump()
end

local size = S.settings.font_size
local cases = {
  { "left ctrl", "=", "+", size + 1 },
  { "right ctrl", "-", "-", size },
  { "left ctrl", "0", "0", size },
  { "left alt", "x", "x", size },
  { "left gui", "a", "a", size },
}
for _, c in ipairs(cases) do
  chord(c[1], c[2], c[3])
  assert(S.edit.text == "", ("%s+%s typed %q"):format(c[1], c[2], S.edit.text))
  assert(S.settings.font_size == c[4], ("%s+%s: text size %d"):format(c[1], c[2], S.settings.font_size))
end

-- Once the modifier is up, the same keys type again; AltGr types.
drive.type("+0")
chord("right alt", "q", "@")
assert(S.edit.text == "+0@", S.edit.text)
