// The built-in functions of every engine state. print and dofile take the
// place of the standard ones.
#include "parlour/engine_state.h"
#include "parlour/gpk.h"
#include "parlour/paths.h"
#include "parlour/rng.h"
#include "parlour/utf8.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

int builtin_print(lua_State* L)
{
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; i++) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        if (!text)
            return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1)
            fputc('\t', stdout);
        fwrite(text, 1, length, stdout);
        lua_pop(L, 1);
    }
    fputc('\n', stdout);
    return 0;
}

// The largest positive number key with its fraction dropped, 0 without
// one. Kept as a double: keys beyond any integer type (even inf) stay
// defined.
int builtin_table_get_maxn(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    double m = 0;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER) {
            double key = lua_tonumber(L, -1);
            if (key > m)
                m = std::trunc(key);
        }
    }
    lua_pushnumber(L, m);
    return 1;
}

// Truncation toward zero into the signed 64-bit range; numbers beyond it
// are held at its ends and NaN gives 0, where a plain cast is undefined.
int64_t truncate_i64(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775808.0)
        return INT64_MAX;
    if (d < -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(d);
}

// Truncation toward zero into an unsigned 64-bit integer, negative numbers
// in two's complement; NaN, infinities and numbers outside give 0.
uint64_t truncate_u64(double d)
{
    if (!(d >= -9223372036854775808.0 && d < 18446744073709551616.0))
        return 0;
    return d < 0 ? uint64_t(int64_t(d)) : uint64_t(d);
}

int builtin_random(lua_State* L)
{
    int64_t a = truncate_i64(luaL_optnumber(L, 1, -1));
    int64_t b = truncate_i64(luaL_optnumber(L, 2, -1));
    uint64_t r = rng_next_u32(); // drawn first, in every case
    if (a >= 0 && a < b)
        lua_pushnumber(L, double(uint64_t(a) + r % (uint64_t(b) - uint64_t(a) + 1)));
    else if (a > 0 && b == -1)
        lua_pushnumber(L, double(r % uint64_t(a) + 1));
    else
        lua_pushnumber(L, rng_next_unit());
    return 1;
}

int builtin_srandom(lua_State* L)
{
    double now = double(time(nullptr));
    rng_seed(uint32_t(truncate_u64(luaL_optnumber(L, 1, now))));
    return 0;
}

// While the file guard is on it answers only for paths inside the game's
// folders: where a link leads, or whether a path exists, is not the game's
// to learn elsewhere.
int builtin_realpath(lua_State* L)
{
    const char* path = luaL_optstring(L, 1, nullptr);
    if (!path)
        return 0;
    char input[engine_path_size];
    char output[engine_path_size];
    snprintf(input, sizeof input, "%s", path);
    path_fix_separators(input);
    if (engine.guard.on) {
        if (guard_check(&engine.guard, input, true, guard_use::game, output) != 0)
            return 0;
    } else if (!resolve_path(input, output)) {
        return 0;
    }
    lua_pushstring(L, output);
    return 1;
}

int builtin_gamepath(lua_State* L)
{
    char dir[8192];
    if (!current_dir(dir, sizeof dir))
        return 0;
    path_fix_separators(dir);
    if ((engine.archive && gpk_mode(engine.archive, -1) == 1) || engine.story_file)
        lua_pushstring(L, engine.game_path);
    else
        lua_pushstring(L, dir);
    return 1;
}

// The API path made absolute with the start directory, as it stands. A
// join longer than a path buffer holds gives no value rather than a cut
// path that names some other directory.
int builtin_plumepath(lua_State* L)
{
    char path[engine_path_size];
    if (!library_path(path))
        return 0;
    lua_pushstring(L, path);
    return 1;
}

} // namespace

int parlour_archive_read(lua_State* L, const char* name)
{
    uint64_t size = 0;
    const char* why = nullptr;
    if (!name || gpk_entry_size(engine.archive, name, &size) != 0)
        why = "not in the game's archive";
    else if (size > gpk_max_read)
        why = "too large to read at once";
    if (!why) {
        // Collected if the copy below fails for want of memory.
        void* bytes = lua_newuserdata(L, size ? size_t(size) : 1);
        if (gpk_read_entry(engine.archive, name, bytes, size) == 0) {
            lua_pushlstring(L, static_cast<const char*>(bytes), size_t(size));
            lua_remove(L, -2);
            return 1;
        }
        lua_pop(L, 1);
        why = "the archive is damaged (the stored file can not be read whole)";
    }
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", name ? name : "(no name)", why);
    return 2;
}

char* library_path(char (&path)[engine_path_size])
{
    int length = path_is_rooted(engine.api_path)
        ? snprintf(path, sizeof path, "%s", engine.api_path)
        : snprintf(path, sizeof path, "%s/%s", engine.start_dir, engine.api_path);
    if (length < 0 || size_t(length) >= sizeof path)
        return nullptr;
    path_fix_separators(path);
    return path;
}

// parlour_archive_has(name): whether the engine's archive (the game's, or
// its folder's data.gpk) holds the name, as dofile looks names up.
int builtin_archive_has(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    uint64_t size = 0;
    lua_pushboolean(L, gpk_entry_size(engine.archive, name, &size) == 0);
    return 1;
}

// parlour_archive_read(name): the whole stored file as a string, or nil
// and why not.
int builtin_archive_read(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    return parlour_archive_read(L, name);
}

const luaL_Reg engine_builtins[] = {
    {"print", builtin_print},
    {"doencfile", builtin_doencfile},
    {"dofile", builtin_dofile},
    {"table_get_maxn", builtin_table_get_maxn},
    {"parlour_random", builtin_random},
    {"parlour_srandom", builtin_srandom},
    {"parlour_realpath", builtin_realpath},
    {"parlour_gamepath", builtin_gamepath},
    {"parlour_plumepath", builtin_plumepath},
    {"parlour_readdir", builtin_readdir},
    {"utf8_next", utf8_lua_next},
    {"utf8_prev", utf8_lua_prev},
    {"utf8_char", utf8_lua_char},
    {"utf8_len", utf8_lua_len},
    {"parlour_protect", builtin_protect},
    {"parlour_archive_has", builtin_archive_has},
    {"parlour_archive_read", builtin_archive_read},
    {nullptr, nullptr},
};
