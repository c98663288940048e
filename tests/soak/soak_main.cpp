// lanternix-soak: the player's host (window, the system, gfx and parlour
// modules) running tests/soak/soak.lua instead of the core scripts, with a
// small `soak` module for what a script can not do by itself: resize the
// window as a window system would, and read the process's figures (memory,
// descriptors, child processes and zombies).
//
//     lanternix-soak soak.lua [GAMES COMMANDS RESIZES SPEAKS]
#include "bridge/bridge_module.h"
#include "gfx/gfx_binding.h"
#include "parlour/gpk.h"
#include "parlour/parlour.h"
#include "platform/platform.h"
#include "system/system_module.h"

#include <SDL.h>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

long resident_kb()
{
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (f && fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld", &kb) == 1)
            break;
    if (f)
        fclose(f);
    return kb;
}

int open_descriptors()
{
    DIR* d = opendir("/proc/self/fd");
    int count = 0;
    while (d && readdir(d))
        count++;
    if (d)
        closedir(d);
    return count - 3; // ".", ".." and the one of this listing
}

// Children of this process, and how many of them are zombies.
void children(int* alive, int* zombies)
{
    *alive = *zombies = 0;
    DIR* d = opendir("/proc");
    const pid_t self = getpid();
    while (const dirent* e = d ? readdir(d) : nullptr) {
        char path[300], state = 0;
        int pid = 0, parent = 0;
        snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        FILE* f = fopen(path, "r");
        if (!f)
            continue;
        // pid (name) state ppid: the name may hold spaces, so read past ')'.
        char buffer[512] = {};
        const size_t n = fread(buffer, 1, sizeof buffer - 1, f);
        fclose(f);
        const char* close = static_cast<const char*>(memrchr(buffer, ')', n));
        if (!close || sscanf(buffer, "%d", &pid) != 1 || sscanf(close + 1, " %c %d", &state, &parent) != 2)
            continue;
        if (parent == self) {
            (*alive)++;
            *zombies += state == 'Z';
        }
    }
    if (d)
        closedir(d);
}

int soak_stats(lua_State* L)
{
    int alive = 0, zombies = 0;
    children(&alive, &zombies);
    lua_createtable(L, 0, 4);
    lua_pushnumber(L, resident_kb());
    lua_setfield(L, -2, "rss_kb");
    lua_pushnumber(L, open_descriptors());
    lua_setfield(L, -2, "fds");
    lua_pushnumber(L, alive);
    lua_setfield(L, -2, "children");
    lua_pushnumber(L, zombies);
    lua_setfield(L, -2, "zombies");
    return 1;
}

// Resizes the window and queues the event a window system sends with it.
int soak_resize(lua_State* L)
{
    const int w = int(luaL_checknumber(L, 1)), h = int(luaL_checknumber(L, 2));
    SDL_Window* window = platform_sdl_window();
    SDL_SetWindowSize(window, w, h);
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESIZED;
    e.window.windowID = SDL_GetWindowID(window);
    e.window.data1 = w;
    e.window.data2 = h;
    SDL_PushEvent(&e);
    return 0;
}

int soak_cwd(lua_State* L)
{
    char buffer[4096];
    lua_pushstring(L, getcwd(buffer, sizeof buffer) ? buffer : "");
    return 1;
}

int soak_pack(lua_State* L)
{
    lua_pushboolean(L, gpk_pack(luaL_checkstring(L, 1), luaL_checkstring(L, 2)) == 0);
    return 1;
}

// Puts a folder in front of PATH (for a stand-in speech program).
int soak_prepend_path(lua_State* L)
{
    const char* old = getenv("PATH");
    const std::string path = std::string(luaL_checkstring(L, 1)) + (old ? std::string(":") + old : "");
    setenv("PATH", path.c_str(), 1);
    return 0;
}

const luaL_Reg soak_functions[] = {
    {"stats", soak_stats}, {"resize", soak_resize}, {"cwd", soak_cwd}, {"pack", soak_pack},
    {"prepend_path", soak_prepend_path},
    {nullptr, nullptr},
};

void register_module(lua_State* L, const char* name, lua_CFunction opener)
{
    lua_pushcfunction(L, opener);
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
    lua_setglobal(L, name);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fputs("usage: lanternix-soak soak.lua [GAMES COMMANDS RESIZES SPEAKS]\n", stderr);
        return 2;
    }
    if (platform_init() != 0 || platform_create_window() != 0) {
        fputs("lanternix-soak: no window\n", stderr);
        return 1;
    }
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    register_module(L, "system", system_open);
    register_module(L, "gfx", gfx_open);
    register_module(L, "parlour", bridge_open);
    luaL_register(L, "soak", soak_functions);
#if defined(__SANITIZE_ADDRESS__)
    const bool sanitized = true;
#elif defined(__has_feature)
    const bool sanitized = __has_feature(address_sanitizer);
#else
    const bool sanitized = false;
#endif
    lua_pushboolean(L, sanitized); // freed memory waits in quarantine: RSS says little
    lua_setfield(L, -2, "sanitized");
    lua_pop(L, 1);
    parlour_set_plume_path(LANTERNIX_SOAK_PLUME);

    int status = 0;
    if (luaL_loadfile(L, argv[1]) != 0) {
        fprintf(stderr, "%s\n", lua_tostring(L, -1));
        status = 1;
    } else {
        for (int i = 2; i < argc; i++)
            lua_pushnumber(L, atof(argv[i]));
        if (lua_pcall(L, argc - 2, 0, 0) != 0) {
            fprintf(stderr, "soak failed: %s\n", lua_tostring(L, -1));
            status = 1;
        }
    }
    lua_close(L);
    platform_done();
    return status;
}
