// What the front end asks of files without starting a game: when a file
// last changed (the library keeps what it read of a game until then) and
// one stored file of a game archive, read whole.
#include "system/system_files.h"
#include "parlour/gpk.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <string>
#include <sys/stat.h>

namespace {

// Entries larger than this are never read into the front end's memory,
// whatever the caller asks.
constexpr lua_Number max_entry_bytes = 16 * 1024 * 1024;

// system.file_time(path): the time of the last change in seconds, or
// nothing when there is no such file.
int system_file_time(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    struct stat st;
    if (stat(path, &st) != 0)
        return 0;
    lua_pushnumber(L, (lua_Number)st.st_mtime);
    return 1;
}

// system.archive_read(path, name [, max]): the stored file's bytes, or nil
// and why not. max (default and at most 16 MB) bounds the size read.
int system_archive_read(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    const char* name = luaL_checkstring(L, 2);
    lua_Number max = luaL_optnumber(L, 3, max_entry_bytes);
    if (!(max >= 0) || max > max_entry_bytes)
        max = max_entry_bytes;
    std::string bytes;
    switch (gpk_read_entry(path, name, (size_t)max, &bytes)) {
    case 0:
        lua_pushlstring(L, bytes.data(), bytes.size());
        return 1;
    case -1:
        lua_pushnil(L);
        lua_pushliteral(L, "not a game archive");
        return 2;
    case -2:
        lua_pushnil(L);
        lua_pushliteral(L, "no such file in the archive");
        return 2;
    case -3:
        lua_pushnil(L);
        lua_pushliteral(L, "the file is too large");
        return 2;
    default:
        lua_pushnil(L);
        lua_pushliteral(L, "the file could not be read");
        return 2;
    }
}

const luaL_Reg file_functions[] = {
    {"file_time", system_file_time},
    {"archive_read", system_archive_read},
    {nullptr, nullptr},
};

} // namespace

void system_add_file_functions(lua_State* L)
{
    luaL_setfuncs(L, file_functions, 0);
}
