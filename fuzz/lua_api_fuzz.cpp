// Calls every function of the gfx, system and parlour modules, and every
// pixels and font method, with hostile arguments, the way the core scripts
// reach them: a host state built like the player's, a window under SDL's
// dummy driver, and the engine with a small test library whose iface:cmd
// runs each command as Lua text (so commands can reach back through
// core_eval). The input is a program: each step picks a function, an
// argument count and arguments from a palette of odd values (NaN, huge and
// negative numbers, zero bytes, non-UTF-8, wrong types, foreign userdata,
// released fonts, stale window canvases, results of earlier steps).
//
// Game-side chunks include hostile ones (endless loops, C-stack
// recursion, backtracking patterns, memory bombs), run under short limits
// and, unless the input turned debug mode on, inside the player's sandbox
// (data/plume3/lanternix.lua).
//
// Kept out on purpose: system.speak (a process per call; the soak run
// covers it), and waits or sleeps longer than a millisecond (a negative
// wait has no deadline by design). After every run the engine must not be
// busy and, once stopped, must have restored the working folder.
#include "fuzz_support.h"
#include "bridge/bridge_module.h"
#include "gfx/gfx_binding.h"
#include "parlour/gpk.h"
#include "parlour/parlour.h"
#include "platform/platform.h"
#include "system/system_module.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

extern "C" {
#include <lualib.h>
}

namespace {

const char* const target = "lua_api_fuzz";

const char* const driver = R"LUA(
local SCRATCH, GAME, ARCHIVE, FONT, NOTFONT = ...
local unpack = unpack
local V = {
  n = 0,
  true, false, 0, -0.0, 1, -1, 0.5, -0.5, 3, 255, 256, 65536, 2^31 - 1, 2^31, -2^31,
  2^53, 1e300, -1e300, 1/0, -1/0, 0/0,
  "", "a", "\0", "a\0b", "h\195\169llo", "\128\191\255\254", string.rep("x", 300), "-h",
  "..", "normal", "maximized", "fullscreen", "12", " 0x10 ", "\226\130\172",
  GAME, ARCHIVE, SCRATCH .. "/missing", FONT, NOTFONT, SCRATCH,
  "return 'text', false", "error('in a command')", "return 42",
  "return core_eval('parlour.done()')",
  "return core_eval(\"parlour.init('" .. GAME .. "')\")",
  "return core_eval('local p = gfx.new(3, 3) p:clear({1, 2, 3}) return p:val(1, 1)')",
  "return core_eval('return parlour.cmd(\"return 7\")')",
  "local p = newproxy(true) getmetatable(p).__gc = function() core_eval('parlour.done()') error('x') end",
  -- Hostile game code: hangs and C-stack overflows the limits must end.
  "while true do end", "while true do pcall(function() while true do end end) end",
  "jit.on() local n = 0 while true do n = n + 1 end",
  "local function f(s) return (s:gsub('.', f)) end f('ab')",
  "local function f() return coroutine.wrap(f)() end f()",
  "local function f() local ok, e = coroutine.resume(coroutine.create(f)) error(e, 0) end f()",
  "return tostring(setmetatable({}, { __tostring = function(s) return tostring(s) end }))",
  "return tostring(setmetatable({}, { __tostring = function(s) return string.format('%s', s) end }))",
  "local function f(a, b) table.sort({ 3, 2, 1 }, f) return a < b end f(1, 2)",
  "return (('a'):rep(40):match(('a*'):rep(40) .. 'b'))", "local s = 'x' while true do s = s .. s end",
  "return #string.rep('x', 2^30)", "return ('x'):rep(100000)", "return 'a\0b', true",
  {}, { 1, 2, 3 }, { 1, 2 }, { "x", "y", "z" }, { 300, -1, 2.9, 1e10 }, { 0/0, 1/0, -1/0, 2^40 },
  setmetatable({}, { __index = function() error("index") end }),
  io.stdout, print, coroutine.create(function() end),
}
V.n = #V + 1 -- the last slot stays nil
local slots = { gfx.new(1, 1), gfx.new(3, 2), gfx.win(), gfx.font(FONT, 12) }
-- A released font and a stale window canvas.
local released = gfx.font(FONT, 9)
getmetatable(released).__gc(released)
slots[5] = released
slots[6] = gfx.win()
system.window_mode("fullscreen")
system.poll()
system.window_mode("normal")

local PM = getmetatable(slots[1]).__index
local FM = getmetatable(slots[4]).__index
local F = {}
for _, name in ipairs({ "poll", "wait", "title", "window_mode", "chdir", "mkdir", "time",
    "utf_next", "utf_prev", "utf_len", "utf_sym", "readdir", "sleep", "input", "log", "is_speak" }) do
  F[#F + 1] = { "system." .. name, system[name] }
end
for _, name in ipairs({ "win", "new", "icon", "flip", "font", "png" }) do F[#F + 1] = { "gfx." .. name, gfx[name] } end
for _, name in ipairs({ "init", "done", "cmd", "debug", "error", "standalone", "archive_read" }) do
  F[#F + 1] = { "parlour." .. name, parlour[name] }
end
-- Any limits the input asks for, then the run's own again: a game
-- without a time limit would hang the run.
local LIMITS = parlour.limits()
F[#F + 1] = { "parlour.limits", function(...)
  local ok, r = pcall(parlour.limits, ...)
  parlour.limits(LIMITS)
  if not ok then error(r) end
  return r
end }
for name, f in pairs(PM) do if name ~= "__index" then F[#F + 1] = { "pixels:" .. name, f } end end
for name, f in pairs(FM) do if name ~= "__index" then F[#F + 1] = { "font:" .. name, f } end end
table.sort(F, function(a, b) return a[1] < b[1] end)

local function value(b)
  local i = b % (V.n + #slots) + 1
  if i <= V.n then return V[i] end
  return slots[i - V.n]
end

return function(program, cwd)
  local at, steps = 1, 0
  while at <= #program and steps < 24 do
    steps = steps + 1
    local f = F[program:byte(at) % #F + 1]
    local argc = (program:byte(at + 1) or 0) % 7
    local args = {}
    for i = 1, argc do args[i] = value(program:byte(at + 1 + i) or 0) end
    at = at + 2 + argc
    local name = f[1]
    if name == "system.wait" or name == "system.sleep" then
      if tonumber(args[1]) then args[1] = 0 end
    end
    local before = name == "system.chdir" and cwd()
    local results = { pcall(f[2], unpack(args, 1, argc)) }
    if before then system.chdir(before) end
    if results[1] and results[2] ~= nil then
      slots[(program:byte(at - 1) or 0) % #slots + 1] = results[2]
    end
  end
  parlour.done()
  parlour.debug(false)
  parlour.standalone(false)
  parlour.error("")
  collectgarbage()
end
)LUA";

int current_dir_of(lua_State* L)
{
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer))
        return 0;
    lua_pushstring(L, buffer);
    return 1;
}

void register_module(lua_State* L, const char* name, lua_CFunction opener)
{
    lua_pushcfunction(L, opener);
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
    lua_setglobal(L, name);
}

// The scratch plume path, a game folder and the same game packed.
void make_games(const std::string& scratch)
{
    mkdir(scratch.c_str(), 0700);
    mkdir((scratch + "/plume3").c_str(), 0700);
    mkdir((scratch + "/game").c_str(), 0700);
    const std::string library = "plume = {} function plume:init() end\n"
                                "iface = {} function iface:cmd(text) return assert(loadstring(text))() end\n";
    fuzz_write_file(scratch + "/plume3/plume.lua", library.data(), library.size());
    // The player's own engine-side script and its parts: games that are
    // not trusted run inside its sandbox.
    for (const char* part : {"lanternix.lua", "lanternix"}) {
        const std::string from = std::string(LANTERNIX_SOURCE_DIR "/data/plume3/") + part;
        if (symlink(from.c_str(), (scratch + "/plume3/" + part).c_str()) != 0)
            fuzz_fail(target, "cannot link the player's lanternix.lua");
    }
    const std::string main = "game = {} function game:ini() end\n";
    fuzz_write_file(scratch + "/game/main3.lua", main.data(), main.size());
    fuzz_write_file(scratch + "/not-a-font", "hello", 5);
    if (gpk_pack((scratch + "/game.gpk").c_str(), (scratch + "/game").c_str()) != 0)
        fuzz_fail(target, "cannot pack the scratch game");
}

// A fresh host state for every input: fonts live outside the Lua heap,
// where LeakSanitizer can not follow them, so nothing may outlive a run.
lua_State* make_host(const std::string& scratch)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    register_module(L, "system", system_open);
    register_module(L, "gfx", gfx_open);
    register_module(L, "parlour", bridge_open);
    if (luaL_loadstring(L, driver) != 0)
        fuzz_fail(target, lua_tostring(L, -1));
    for (const char* item : {"", "/game", "/game.gpk", "", "/not-a-font"})
        lua_pushstring(L, (scratch + item).c_str());
    lua_pushstring(L, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    lua_replace(L, -3); // FONT in the fourth place
    if (lua_pcall(L, 5, 1, 0) != 0)
        fuzz_fail(target, lua_tostring(L, -1));
    lua_setglobal(L, "RUN");
    return L;
}

} // namespace

// The window and the scratch games, made once. The working folder becomes
// the scratch folder (scripts may make folders in it), so the corpus must
// be given with absolute paths.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (platform_init() != 0 || platform_create_window() != 0)
        fuzz_fail(target, "no window");
    const std::string scratch = fuzz_scratch("api");
    // Saves the sandbox makes go to the scratch folder.
    setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    make_games(scratch);
    // Short limits: a hostile command costs a twentieth of a second.
    parlour_limits limits;
    limits.seconds = 0.05;
    limits.memory = size_t(64) << 20;
    limits.answer = size_t(64) << 10;
    parlour_set_limits(limits);
    if (chdir(scratch.c_str()) != 0)
        fuzz_fail(target, "cannot enter the scratch folder");
    parlour_set_plume_path(scratch.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string scratch = fuzz_scratch("api");
    lua_State* L = make_host(scratch);
    lua_getglobal(L, "RUN");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    lua_pushcfunction(L, current_dir_of);
    if (lua_pcall(L, 2, 0, 0) != 0)
        fuzz_fail(target, lua_tostring(L, -1));
    if (lua_gettop(L) != 0 || parlour_busy() || parlour_state())
        fuzz_fail(target, "the engine was left busy or open");
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || scratch != cwd)
        fuzz_fail(target, "the working folder was not restored");
    lua_close(L);
    return 0;
}
