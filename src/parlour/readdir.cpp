// parlour_readdir: the entries of a directory on disk, one per step of a
// generic for loop, held by a handle that closes itself at the end of the
// listing, on close, or when collected.
#include "parlour/engine_state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* directory_metatable = "directory metatable";

struct directory_handle {
    int closed;
    DIR* dir;
};

directory_handle* check_handle(lua_State* L)
{
    return static_cast<directory_handle*>(luaL_checkudata(L, 1, directory_metatable));
}

int directory_next(lua_State* L)
{
    directory_handle* h = check_handle(L);
    if (h->closed)
        return luaL_argerror(L, 1, "closed directory");
    if (!h->dir)
        return 0;
    if (const dirent* entry = readdir(h->dir)) {
        lua_pushstring(L, entry->d_name);
        return 1;
    }
    closedir(h->dir);
    h->dir = nullptr;
    h->closed = 1;
    return 0;
}

// Also the collector's: closing twice is harmless. Anything but a handle
// raises the argument error before a byte of it is touched.
int directory_close(lua_State* L)
{
    directory_handle* h = check_handle(L);
    if (!h->closed && h->dir)
        closedir(h->dir);
    h->dir = nullptr;
    h->closed = 1;
    return 0;
}

const luaL_Reg directory_methods[] = {
    {"next", directory_next},
    {"close", directory_close},
    {nullptr, nullptr},
};

// The directory at path, through the file guard while it is on; nullptr
// when it can not be opened, with *outside set when the guard refused it.
DIR* open_directory(const char* path, bool* outside)
{
    if (!engine.guard.on)
        return opendir(path);
    int fd = guard_open(&engine.guard, path, O_RDONLY | O_DIRECTORY, 0, guard_use::game);
    *outside = fd == guard_outside;
    if (fd < 0)
        return nullptr;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return dir;
}

} // namespace

int builtin_readdir(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    lua_pushcfunction(L, directory_next);
    auto* h = static_cast<directory_handle*>(lua_newuserdata(L, sizeof(directory_handle)));
    h->closed = 0;
    h->dir = nullptr;
    luaL_getmetatable(L, directory_metatable);
    lua_setmetatable(L, -2);
    bool outside = false;
    h->dir = open_directory(path, &outside);
    if (outside)
        return luaL_error(L, "%s: %s", path, guard_refusal);
    if (!h->dir)
        return luaL_error(L, "cannot open %s.", path);
    return 2;
}

void create_directory_metatable(lua_State* L)
{
    luaL_newmetatable(L, directory_metatable);
    lua_newtable(L);
    luaL_register(L, nullptr, directory_methods);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, directory_close);
    lua_setfield(L, -2, "__gc");
    // Hidden from the game: a __gc of its own there would run game code
    // where no time budget reaches (see limits.cpp).
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
}
