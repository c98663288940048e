-- Shared by the Lua tests: temporary folders, files, shell commands, and
-- comparing lists of values with a readable failure.
local support = {}

support.source = os.getenv("LANTERNIX_SOURCE_DIR")
support.binary = os.getenv("LANTERNIX_BINARY_DIR")

local function quote(path) return "'" .. path:gsub("'", "'\\''") .. "'" end
support.quote = quote

-- A new empty folder; remove_tree takes it away again.
function support.tmpdir()
  local d = os.tmpname()
  os.remove(d)
  assert(os.execute("mkdir -p " .. quote(d)) == 0, "mkdir " .. d)
  return d
end

function support.remove_tree(dir)
  os.execute("rm -rf " .. quote(dir))
end

function support.write(path, text)
  local f = assert(io.open(path, "wb"))
  f:write(text)
  f:close()
end

function support.read(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local text = f:read("*a")
  f:close()
  return text
end

-- The first line a shell command prints.
function support.sh(command)
  local p = io.popen(command)
  local out = p:read("*l")
  p:close()
  return out
end

-- Everything a shell command prints.
function support.shell(command)
  local p = io.popen(command)
  local out = p:read("*a")
  p:close()
  return out
end

-- Fails (naming what) unless the two lists hold the same values.
function support.same(got, want, what)
  for i = 1, math.max(#got, #want) do
    if got[i] ~= want[i] then
      error(string.format("%s: got {%s}, want {%s}", what,
        table.concat(got, ", "), table.concat(want, ", ")), 2)
    end
  end
end

-- A pixel of a canvas as a list { r, g, b, a } (empty outside it).
function support.val(p, x, y) return { p:val(x, y) } end

return support
