-- The system module through the real player: its functions, folders, the
-- working folder, window mode and title, logging, time, waiting, speech.
local functions = { "poll", "wait", "title", "window_mode", "chdir", "mkdir", "time", "utf_next",
  "utf_prev", "utf_len", "utf_sym", "readdir", "sleep", "input", "log", "speak", "is_speak",
  "set_clipboard", "get_clipboard", "file_time", "archive_read" }
local count = 0
for _ in pairs(system) do count = count + 1 end
assert(count == #functions, "system has " .. count .. " fields")
for _, name in ipairs(functions) do assert(type(system[name]) == "function", name) end

local function raises(pattern, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok and tostring(err):find(pattern), "expected an error like " .. pattern .. ": " .. tostring(err))
end

-- Folders, in a fresh place.
local root = os.tmpname()
os.remove(root)
assert(system.mkdir(root) == true, "mkdir makes a folder")
assert(system.mkdir(root) == true, "an existing folder counts as made")
local empty = system.readdir(root)
assert(type(empty) == "table" and next(empty) == nil, "an empty folder gives an empty table")
assert(io.open(root .. "/file.txt", "w")):close()
assert(system.mkdir(root .. "/file.txt") == true, "an existing file counts as made")
assert(system.mkdir(root .. "/sub") == true)
assert(system.mkdir(root .. "/missing/deeper") == false, "parents are not made")
local names = system.readdir(root)
table.sort(names)
assert(#names == 2 and names[1] == "file.txt" and names[2] == "sub", table.concat(names, ","))
local none, err = system.readdir(root .. "/missing")
assert(none == nil and err == "No such file or directory", tostring(err))
none, err = system.readdir(root .. "/file.txt")
assert(none == nil and err == "Not a directory", tostring(err))
raises("string expected", system.readdir)
raises("string expected", system.mkdir, {})

-- The working folder.
assert(system.chdir(root .. "/sub") == true)
assert(io.open("here.txt", "w")):close()
assert(system.readdir(root .. "/sub")[1] == "here.txt", "relative paths follow chdir")
assert(system.chdir(root .. "/missing") == false)
assert(system.readdir(".")[1] == "here.txt", "a failed chdir stays put")
assert(system.chdir("/") == true)
os.remove(root .. "/sub/here.txt")
os.remove(root .. "/sub")
os.remove(root .. "/file.txt")
os.remove(root)
raises("string expected", system.chdir)

-- Window mode and title.
while system.poll() do end
local w0, h0 = gfx.win():size()
system.window_mode("fullscreen")
local event, w, h = system.poll()
assert(event == "resized" and (w ~= w0 or h ~= h0), "fullscreen resizes the window")
local ww, wh = gfx.win():size()
assert(ww == w and wh == h, "the window canvas follows the new size")
system.window_mode("maximized")
system.window_mode()
system.window_mode(nil)
system.window_mode("normal")
raises("invalid option 'tiny'", system.window_mode, "tiny")
raises("invalid option", system.window_mode, 2)
system.title("Lanternix \226\128\148 t\195\169st")
raises("string expected", system.title)

-- Time, sleeping and waiting.
local t0 = system.time()
system.sleep(0.05)
assert(system.time() - t0 >= 0.045, "sleep takes fractional seconds")
system.sleep(-1)
-- Pumping can queue window events that poll skips but wait counts.
repeat while system.poll() do end until not system.wait(0)
assert(system.wait(0.02) == false, "timeout on an empty queue")
raises("number expected", system.wait)
raises("number expected", system.sleep, "soon")

-- Input, speech (nothing is spoken here: only the argument rule).
assert(select("#", system.input(1, 2, 3)) == 0)
assert(system.is_speak() == false)
raises("string expected", system.speak, {})

-- log writes one line to standard output: run a second player.
local script = os.tmpname()
local f = assert(io.open(script, "w"))
f:write('system.log("first line") system.log(42) io.write("tail")')
f:close()
local pipe = assert(io.popen("'" .. EXEFILE .. "' '" .. script .. "'"))
local out = pipe:read("*a")
pipe:close()
os.remove(script)
assert(out == "first line\n42\ntail", string.format("log output %q", out))
print("system_module: ok")
