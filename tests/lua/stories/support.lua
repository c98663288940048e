-- Shared by the story_*.lua tests: temporary folders, opening a game with
-- a save folder of the test's choosing, and commands checked as plain text.
local M = {}

M.source = assert(os.getenv("LANTERNIX_SOURCE_DIR"), "LANTERNIX_SOURCE_DIR")
M.binary = assert(os.getenv("LANTERNIX_BINARY_DIR"), "LANTERNIX_BINARY_DIR")
M.fixtures = M.source .. "/tests/fixtures/stories"
M.games = M.source .. "/data/games"
M.markup = assert(loadfile(M.source .. "/data/plumekit/markup.lua"))()

-- Folders, files and shell commands: the Lua tests' own helpers.
local support = require("support")
M.shell, M.tmpdir, M.write, M.read = support.shell, support.tmpdir, support.write, support.read

-- The front end's answers to the engine-side script.
local answers = {}
package.loaded.core.engine_query = function(key) return answers[key] end
M.answers = answers

-- Opens a game with its saves in savedir (a new folder when not given).
function M.open(path, savedir)
  parlour.done()
  parlour.error("")
  answers.savedir = savedir or M.tmpdir()
  local ok, err = parlour.init(path)
  assert(ok == true, "opening " .. path .. ": " .. tostring(err))
  return answers.savedir
end

-- One command: its plain text, the accepted flag and the marked-up text.
function M.cmd(command)
  local accepted, text = parlour.cmd(command)
  return (M.markup.plain(text)), accepted, text
end

-- Runs a command and checks fragments of its plain text ("!text" must not
-- appear, "=text" is the whole text) and, when given, the accepted flag.
function M.expect(command, fragments, accepted, where)
  local text, ok = M.cmd(command)
  if type(fragments) == "string" then fragments = { fragments } end
  for _, f in ipairs(fragments or {}) do
    if f:sub(1, 1) == "=" then
      if text ~= f:sub(2) then
        error(string.format("%s%q: the answer is\n%s\nnot\n%s", where and (where .. ": ") or "", command, text, f:sub(2)), 2)
      end
      goto next
    end
    local absent = f:sub(1, 1) == "!"
    local found = text:find(absent and f:sub(2) or f, 1, true) ~= nil
    if found == absent then
      error(string.format("%s%q: %s %q in:\n%s", where and (where .. ": ") or "", command,
        absent and "unexpected" or "missing", absent and f:sub(2) or f, text), 2)
    end
    ::next::
  end
  if accepted ~= nil and ok ~= accepted then
    error(string.format("%s%q: accepted is %s, want %s; text:\n%s", where and (where .. ": ") or "",
      command, tostring(ok), tostring(accepted), text), 2)
  end
  return text, ok
end

-- What the player can observe of the whole state.
function M.observe()
  local parts = {}
  for _, c in ipairs({ "@look", "@status", "inventory" }) do parts[#parts + 1] = (M.cmd(c)) end
  return table.concat(parts, "\n--\n")
end

-- Commands of a walkthrough file and its "# expect:" lines.
function M.walkthrough(path)
  local commands, expect = {}, {}
  for line in io.lines(path) do
    local e = line:match("^#%s*expect:%s*(.-)%s*$")
    if e then expect[#expect + 1] = e
    elseif line:match("%S") and not line:match("^%s*#") then commands[#commands + 1] = line end
  end
  return commands, expect
end

return M
