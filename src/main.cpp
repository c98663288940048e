// lanternix: the host. Builds the host Lua state, opens the window,
// publishes the globals and modules the core scripts are given, and hands
// control to DATADIR/core/core.lua through a short start chunk.
#include "bridge/bridge_module.h"
#include "gfx/gfx_binding.h"
#include "parlour/parlour.h"
#include "platform/platform.h"
#include "system/system_module.h"
#ifdef LANTERNIX_TESTHOST
#include "testhost_module.h"
#endif

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
#include <lualib.h>
}

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#ifndef LANTERNIX_INSTALLED_DATA
#define LANTERNIX_INSTALLED_DATA "../share/lanternix/data"
#endif

namespace {

struct module_entry {
    const char* name;
    lua_CFunction opener;
};

const module_entry modules[] = {
    {"system", system_open},
    {"gfx", gfx_open},
    {"parlour", bridge_open},
#ifdef LANTERNIX_TESTHOST
    {"testhost", testhost_open}, // test builds only: scripted input
#endif
    {nullptr, nullptr},
};

char data_dir[4096];

// Loads core and runs it, with the front end's modules and the story kit's
// shared ones (data format, markup) on the module path; any error prints a
// report and ends the process with status 1. The traceback is asked for
// with an empty message: LuaJIT returns nil from debug.traceback(nil, level).
const char* const start_chunk =
    "local core\n"
    "xpcall(function()\n"
    "  PATHSEP = package.config:sub(1, 1)\n"
    "  package.path = DATADIR .. '/core/?.lua;' .. DATADIR .. '/plumekit/?.lua;' .. package.path\n"
    "  core = require('core')\n"
    "  core.init()\n"
    "  core.run()\n"
    "end, function(err)\n"
    "  print('Error: ' .. tostring(err))\n"
    "  print(debug.traceback('', 2))\n"
    "  if core and core.on_error then\n"
    "    pcall(core.on_error, err)\n"
    "  end\n"
    "  os.exit(1)\n"
    "end)";

// Runs the opener unprotected: a Lua error here ends the process through
// the panic handler, as nothing can run without the modules.
void register_module(lua_State* L, const char* name, lua_CFunction opener, int global)
{
    if (!lua_checkstack(L, 3))
        luaL_error(L, "not enough stack slots");
    lua_pushcfunction(L, opener);
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
    if (global)
        lua_setglobal(L, name);
    else
        lua_pop(L, 1);
}

void set_args(lua_State* L, int argc, char** argv)
{
    lua_newtable(L);
    for (int i = 1; i <= argc; i++) {
        lua_pushstring(L, argv[i - 1]);
        lua_rawseti(L, -2, i);
    }
    lua_setglobal(L, "ARGS");
}

bool is_directory(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The "data" folder beside the executable, as the built player has it. An
// installed player has it at LANTERNIX_INSTALLED_DATA from its own folder
// (the build derives it from the install folders). When neither exists the
// folder beside the executable is named, so the error tells where the data
// was looked for.
void find_data_dir(const char* exe_dir)
{
    const char* sep = strcmp(exe_dir, "/") == 0 ? "" : "/";
    snprintf(data_dir, sizeof data_dir, "%s%s%s", exe_dir, sep, "data");
    if (is_directory(data_dir))
        return;
    char installed[PATH_MAX + 64], resolved[PATH_MAX];
    snprintf(installed, sizeof installed, "%s%s%s", exe_dir, sep, LANTERNIX_INSTALLED_DATA);
    if (realpath(installed, resolved) && is_directory(resolved))
        snprintf(data_dir, sizeof data_dir, "%s", resolved);
}

// EXEFILE is the resolved path of the running executable; DATADIR is its
// data folder (see find_data_dir), also the engine's script-library folder.
void set_paths(lua_State* L, const char* argv0)
{
    char* exe = strdup(platform_exe_path(argv0));
    if (!exe)
        return;
    for (char* c = exe; *c; c++)
        if (*c == '\\')
            *c = '/';
    lua_pushstring(L, exe);
    lua_setglobal(L, "EXEFILE");
    lua_pushstring(L, "freetype");
    lua_setglobal(L, "FONTRENDERER");

    char* slash = strrchr(exe, '/');
    const char* dir = ".";
    if (slash == exe)
        dir = "/";
    else if (slash) {
        *slash = 0;
        dir = exe;
    }
    find_data_dir(dir);
    lua_pushstring(L, data_dir);
    parlour_set_plume_path(data_dir);
    lua_setglobal(L, "DATADIR");
    free(exe);
}

// The host state's memory comes from the C library's allocator, set up
// by platform_heap_policy (freed blocks kept for reuse, the heap grown in
// huge pages). LuaJIT's own allocator maps and unmaps every large block,
// and each new canvas then costs a page fault per 4 KB.
void* host_alloc(void*, void* block, size_t, size_t size)
{
    if (size == 0) {
        free(block);
        return nullptr;
    }
    void* p = realloc(block, size);
    platform_heap_grown();
    return p;
}

// What luaL_newstate would install: an error outside any protected call
// ends the program with its message.
int host_panic(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message ? message : "?");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // LuaJIT builds whose objects must sit in the low 2 GB refuse an
    // allocator of ours; they keep their own.
    platform_heap_policy();
    lua_State* L = lua_newstate(host_alloc, nullptr);
    if (L)
        lua_atpanic(L, host_panic);
    else
        L = luaL_newstate();
    if (!L)
        return 1;
    platform_watch_quit_signals(parlour_interrupt);
    if (platform_init() != 0) {
        fputs("Can not do platform init!\n", stderr);
        return 1;
    }
    luaL_openlibs(L);
    // The front end's Lua runs in short bursts over many paths (laying out
    // the few paragraphs on screen, one event's handling), and the heavy
    // work is in C: compiling traces cost more than they saved. Measured
    // (bench/README.md): the first screen of text took twice as long with
    // the compiler on, and a turn, a relayout and a keystroke no less.
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    set_args(L, argc, argv);
    lua_pushstring(L, platform_name());
    lua_setglobal(L, "PLATFORM");
    lua_pushnumber(L, platform_scale());
    lua_setglobal(L, "SCALE");
    if (platform_create_window() != 0) {
        fputs("Can not create window!\n", stderr);
        return 1;
    }
    for (const module_entry* m = modules; m->name; m++)
        register_module(L, m->name, m->opener, 1);
    set_paths(L, argc > 0 ? argv[0] : nullptr);

    if (luaL_loadstring(L, start_chunk) == 0)
        lua_pcall(L, 0, LUA_MULTRET, 0);

    lua_close(L);
    platform_done();
    return 0;
}
