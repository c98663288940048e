-- HiDPI under a real X server: the desktop's DPI (the Xft.dpi resource,
-- which desktops set for their scaling: 192 for 200 %) gives SCALE 2, the
-- front end draws at twice the size, and the "Display scale" setting
-- overrides it. SCALE is read when the player starts, so this script sets
-- the resource and runs a second player on itself.
local drive = require("drive")

if not os.getenv("LANTERNIX_HIDPI_CHILD") then
  assert(os.execute("echo 'Xft.dpi: 192' | xrdb -merge") == 0, "xrdb sets the desktop's DPI")
  local status = os.execute(("LANTERNIX_HIDPI_CHILD=1 '%s' '%s'"):format(EXEFILE, ARGS[2]))
  assert(status == 0, "the player started at 192 DPI failed: " .. tostring(status))
  return
end

assert(SCALE == 2, "SCALE at 192 DPI: " .. tostring(SCALE))
local S = drive.start(os.getenv("LANTERNIX_SOURCE_DIR") .. "/tests/e2e/data/games/lamplight")
assert(S.settings.scale == "auto" and require("view").scale() == 2)
local big_line = S.faces:get(0).height
assert(S.margin == 48, "margins at twice the size: " .. S.margin)

-- 100 % in the settings menu halves the sizes, and is kept.
drive.key("escape")
drive.menu_focus("Settings")
drive.key("return")
drive.menu_focus("Display scale")
drive.key("right")
assert(S.settings.scale == 1, tostring(S.settings.scale))
assert(S.margin == 24, "margins at the chosen scale: " .. S.margin)
local line = S.faces:get(0).height
assert(math.abs(big_line - 2 * line) <= 2, ("line height %d at 2x, %d at 1x"):format(big_line, line))
assert(require("settings").load().scale == 1, "the setting is saved")
drive.app.quit()
