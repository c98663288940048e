-- Game scripts are compiled from source text only; precompiled bytecode is
-- refused unless the game is trusted (debug mode): the main script from a
-- folder or an archive, and files read by dofile and doencfile.
local t = require("support")
local write = t.write
local root = t.tmpdir()
local dir = root .. "/game"
assert(os.execute("mkdir -p '" .. dir .. "'") == 0)
local pack = os.getenv("LANTERNIX_BINARY_DIR") .. "/lanternix-pack"

local compiled = string.dump(assert(loadstring("LOG[#LOG + 1] = 'compiled'; return 'from bytecode'")))
local main = "game = {}\nfunction game:ini() end\n"

-- A compiled main script: refused, then accepted when trusted.
write(dir .. "/main3.lua", string.dump(assert(loadstring(main))))
local ok, err = parlour.init(dir)
assert(ok == false and err:find("wrong mode"), "a compiled main script is refused: " .. tostring(err))
parlour.done()
parlour.debug(true)
assert(parlour.init(dir), "trusted games may ship bytecode")
parlour.done()
parlour.debug(false)

-- dofile and doencfile of compiled files, from disk and from an archive.
write(dir .. "/main3.lua", main)
write(dir .. "/lib.luac", compiled)
assert(os.execute(string.format("'%s' --encode '%s/lib.luac' '%s/lib.enc' 2>/dev/null", pack, dir, dir)) == 0)
assert(parlour.init(dir))
for _, call in ipairs({ "dofile('lib.luac')", "doencfile('lib.enc')" }) do
  local accepted, text = parlour.cmd("local ok, e = pcall(function() return " .. call .. " end) return tostring(ok) .. ' ' .. tostring(e)")
  assert(accepted and text:find("^false .*wrong mode"), call .. " refuses bytecode: " .. text)
end
parlour.done()
assert(os.execute(string.format("'%s' '%s/game.gpk' '%s' 2>/dev/null", pack, root, dir)) == 0)
assert(parlour.init(root .. "/game.gpk"))
local accepted, text = parlour.cmd("return tostring(pcall(dofile, 'lib.luac'))")
assert(accepted and text == "false", "dofile from an archive refuses bytecode: " .. text)
parlour.done()

parlour.debug(true)
assert(parlour.init(dir))
accepted, text = parlour.cmd("return dofile('lib.luac')")
assert(accepted and text == "from bytecode", "trusted games may dofile bytecode: " .. text)
parlour.done()
t.remove_tree(root)
print("engine_bytecode: ok")
