-- The clipboard checks of tests/lua/system_clipboard.lua on SDL's X11
-- clipboard, where the window owns the selection.
dofile(os.getenv("LANTERNIX_SOURCE_DIR") .. "/tests/lua/system_clipboard.lua")
