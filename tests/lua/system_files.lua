-- The file questions of the system module: a file's time of change and a
-- stored file of an archive, with its bound and its failures.
local root = os.tmpname()
os.remove(root)
assert(system.mkdir(root))
local function write(name, bytes)
  local f = assert(io.open(root .. "/" .. name, "wb"))
  f:write(bytes)
  f:close()
  return root .. "/" .. name
end

local before = os.time()
local plain = write("plain.txt", "hello")
local t = system.file_time(plain)
assert(type(t) == "number" and math.abs(t - before) <= 2, tostring(t))
assert(system.file_time(root .. "/missing") == nil)

-- An archive made by hand: "GPK1", directory size, records, data.
local function le32(n)
  return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, math.floor(n / 16777216))
end
local name, data = "game.info", "return { title = \"Cave\" }\n"
local dir_size = 1 + #name + 8
local archive = write("game.gpk", "GPK1" .. le32(dir_size) .. string.char(#name) .. name .. le32(8 + dir_size)
  .. le32(#data) .. data)
assert(system.archive_read(archive, "game.info") == data)
local cases = {
  { archive, "game.info", #data - 1, "the file is too large" },
  { archive, "cover.png", nil, "no such file in the archive" },
  { plain, "game.info", nil, "not a game archive" },
}
for _, c in ipairs(cases) do
  local bytes, err = system.archive_read(c[1], c[2], c[3])
  assert(bytes == nil and err == c[4], tostring(err))
end
assert(system.archive_read(archive, "game.info", -1) == data, "a bad bound is the default one")
assert(not pcall(system.archive_read, archive), "a name is required")
os.remove(plain) os.remove(archive) os.remove(root)
print("system_files: ok")
