// parlour_protect: turns the file guard on for the game about to run and
// puts guarded functions in place of io.open, io.lines, io.input,
// io.output, os.remove, os.rename, loadfile and require's file searcher.
// Each checks and opens in C (guard.h); nothing it relies on can be
// reached or replaced by the game's scripts.
//
// The io functions hand out the standard library's own file objects: the
// guard opens the file, and the standard function opens it again through
// /proc/self/fd/N, which names that very open file, not a path that could
// have changed in between.
#include "parlour/engine_state.h"
#include "parlour/guard.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The open(2) flags of an fopen mode, and the mode to open the guard's
// descriptor again with ("r", "w", "a", with "+" when given). -1 for a
// mode that is not one.
int mode_flags(const char* mode, char (&again)[3])
{
    int flags;
    switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return -1;
    }
    bool plus = strchr(mode + 1, '+') != nullptr;
    if (plus)
        flags = (flags & ~O_WRONLY) | O_RDWR;
    if (strchr(mode + 1, 'x') && mode[0] == 'w')
        flags |= O_EXCL;
    again[0] = mode[0];
    again[1] = plus ? '+' : '\0';
    again[2] = '\0';
    return flags;
}

// nil, "PATH: reason" and the error number, as Lua's file functions fail.
int push_failure(lua_State* L, const char* path, int result, int error)
{
    lua_pushnil(L);
    if (result == guard_outside)
        lua_pushfstring(L, "%s: %s", path, guard_refusal);
    else
        lua_pushfstring(L, "%s: %s", path, strerror(error));
    lua_pushinteger(L, error);
    return 3;
}

int raise_failure(lua_State* L, const char* path, int result, int error)
{
    if (result == guard_outside)
        return luaL_error(L, "%s: %s", path, guard_refusal);
    return luaL_error(L, "%s: %s", path, strerror(error));
}

// One call of a standard io function through a guard descriptor.
struct reopen {
    const char* path;
    int flags;
    int at;      // the argument that holds the path
    int fd;      // open while >= 0; closed by the caller whatever happens
    int result;  // of guard_open when it failed
    int error;
};

// Runs protected, so that the caller closes the descriptor even when the
// standard function raises: arguments 1 and 2 are the record and the
// standard function, the rest are the arguments to give it.
int reopen_and_call(lua_State* L)
{
    auto* r = static_cast<reopen*>(lua_touserdata(L, 1));
    r->fd = guard_open(&engine.guard, r->path, r->flags, 0666, guard_use::game);
    if (r->fd < 0) {
        r->result = r->fd;
        r->error = errno;
        return 0;
    }
    char name[32];
    snprintf(name, sizeof name, "/proc/self/fd/%d", r->fd);
    lua_pushstring(L, name);
    lua_replace(L, 2 + r->at);
    int base = 1;
    lua_call(L, lua_gettop(L) - 2, LUA_MULTRET);
    return lua_gettop(L) - base;
}

// Calls the standard function (upvalue 1) with the arguments on the
// stack, the one at `at` being a path the guard opens with flags. Returns
// the number of results, or -1 (with *r filled) when the guard refused.
int call_through_guard(lua_State* L, int at, int flags, reopen* r)
{
    int n = lua_gettop(L);
    *r = { lua_tostring(L, at), flags, at, -1, 0, 0 };
    luaL_checkstack(L, n + 3, "a guarded call");
    lua_pushcfunction(L, reopen_and_call);
    lua_pushlightuserdata(L, r);
    lua_pushvalue(L, lua_upvalueindex(1));
    for (int i = 1; i <= n; i++)
        lua_pushvalue(L, i);
    int status = lua_pcall(L, n + 2, LUA_MULTRET, 0);
    if (r->fd >= 0)
        close(r->fd);
    if (status != 0)
        lua_error(L);
    if (r->result < 0)
        return -1;
    return lua_gettop(L) - n;
}

int guarded_open(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    const char* mode = luaL_optstring(L, 2, "r");
    char again[3];
    int flags = mode_flags(mode, again);
    if (flags < 0)
        return push_failure(L, path, -1, EINVAL);
    lua_settop(L, 2);
    lua_pushstring(L, again);
    lua_replace(L, 2);
    reopen r;
    int results = call_through_guard(L, 1, flags, &r);
    if (results < 0)
        return push_failure(L, path, r.result, r.error);
    // Opening the descriptor again failed (no /proc?): the game's path in
    // the message, not the descriptor's.
    if (results == 3 && lua_isnil(L, -3))
        return push_failure(L, path, -1, int(lua_tointeger(L, -1)));
    return results;
}

// io.lines(path, ...), io.input(path), io.output(path): a path is opened
// through the guard; anything else goes to the standard function as it is.
int guarded_with_path(lua_State* L, int flags)
{
    if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNUMBER) {
        int n = lua_gettop(L);
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, n, LUA_MULTRET);
        return lua_gettop(L);
    }
    const char* path = lua_tostring(L, 1);
    reopen r;
    int results = call_through_guard(L, 1, flags, &r);
    return results < 0 ? raise_failure(L, path, r.result, r.error) : results;
}

int guarded_lines(lua_State* L)
{
    return guarded_with_path(L, O_RDONLY);
}

int guarded_input(lua_State* L)
{
    return guarded_with_path(L, O_RDONLY);
}

int guarded_output(lua_State* L)
{
    return guarded_with_path(L, O_WRONLY | O_CREAT | O_TRUNC);
}

// loadfile(path [, mode [, env]]): a text chunk from a file inside the
// folders; the mode can only narrow what the game may load.
int guarded_loadfile(lua_State* L)
{
    const char* path = luaL_optstring(L, 1, nullptr);
    if (!path) {
        lua_pushnil(L);
        lua_pushliteral(L, "loadfile needs a file name");
        return 2;
    }
    const char* asked = luaL_optstring(L, 2, "bt");
    int env = !lua_isnoneornil(L, 3) ? 3 : 0;
    if (env)
        luaL_checktype(L, env, LUA_TTABLE);
    // The kinds of chunk both the caller and the game's mode allow.
    char mode[3] = {};
    for (const char* kind = game_chunk_mode(); *kind; kind++) {
        if (strchr(asked, *kind))
            mode[strlen(mode)] = *kind;
    }
    if (load_disk_script(L, path, guard_use::game, mode) != 0) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (env) {
        lua_pushvalue(L, env);
        lua_setfenv(L, -2);
    }
    return 1;
}

// Removes the entry itself (a link, not what it leads to), as remove(3).
int guarded_remove(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    char resolved[path_buffer_size];
    int checked = guard_check(&engine.guard, path, false, guard_use::game, resolved);
    if (checked != 0)
        return push_failure(L, path, checked, errno);
    const char* name = nullptr;
    int dir = guard_open_parent(resolved, &name);
    int result = dir < 0 ? -1 : unlinkat(dir, name, 0);
    if (result != 0 && errno == EISDIR)
        result = unlinkat(dir, name, AT_REMOVEDIR);
    int error = errno;
    if (dir >= 0)
        close(dir);
    if (result != 0)
        return push_failure(L, path, -1, error);
    lua_pushboolean(L, 1);
    return 1;
}

int guarded_rename(lua_State* L)
{
    const char* from = luaL_checkstring(L, 1);
    const char* to = luaL_checkstring(L, 2);
    char resolved_from[path_buffer_size], resolved_to[path_buffer_size];
    int checked = guard_check(&engine.guard, from, false, guard_use::game, resolved_from);
    if (checked != 0)
        return push_failure(L, from, checked, errno);
    checked = guard_check(&engine.guard, to, false, guard_use::game, resolved_to);
    if (checked != 0)
        return push_failure(L, to, checked, errno);
    const char *name_from = nullptr, *name_to = nullptr;
    int dir_from = guard_open_parent(resolved_from, &name_from);
    int dir_to = dir_from < 0 ? -1 : guard_open_parent(resolved_to, &name_to);
    int result = dir_to < 0 ? -1 : renameat(dir_from, name_from, dir_to, name_to);
    int error = errno;
    if (dir_from >= 0)
        close(dir_from);
    if (dir_to >= 0)
        close(dir_to);
    if (result != 0)
        return push_failure(L, from, -1, error);
    lua_pushboolean(L, 1);
    return 1;
}

// require's searcher for Lua files: every template of package.path (read
// from the package table in upvalue 1) with the module's name put in, the
// first that the guard opens (the game's folders and the library's).
int guarded_searcher(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_pushliteral(L, "path");
    lua_rawget(L, lua_upvalueindex(1));
    const char* templates = lua_tostring(L, -1);
    if (!templates)
        return luaL_error(L, "'package.path' must be a string");
    luaL_gsub(L, name, ".", "/");
    const char* file_name = lua_tostring(L, -1);
    luaL_Buffer tried;
    luaL_buffinit(L, &tried);
    for (const char* p = templates; *p;) {
        const char* end = strchr(p, ';');
        size_t length = end ? size_t(end - p) : strlen(p);
        lua_pushlstring(L, p, length);
        const char* candidate = luaL_gsub(L, lua_tostring(L, -1), "?", file_name);
        p += length + (end ? 1 : 0);
        if (!*candidate) {
            lua_pop(L, 2);
            continue;
        }
        int status = load_disk_script(L, candidate, guard_use::library);
        if (status == 0)
            return 1;
        bool missing = status == LUA_ERRFILE;
        if (!missing)
            return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, candidate,
                lua_tostring(L, -1));
        lua_pop(L, 1);
        lua_pushfstring(L, "\n\tno file '%s'", candidate);
        lua_remove(L, -2);
        lua_remove(L, -2);
        luaL_addvalue(&tried);
    }
    luaL_pushresult(&tried);
    return 1;
}

// Puts a closure of fn over the field's present value in its place.
void wrap_field(lua_State* L, int table, const char* field, lua_CFunction fn)
{
    lua_getfield(L, table, field);
    lua_pushcclosure(L, fn, 1);
    lua_setfield(L, table, field);
}

void set_field(lua_State* L, int table, const char* field, lua_CFunction fn)
{
    lua_pushcfunction(L, fn);
    lua_setfield(L, table, field);
}

} // namespace

// parlour_protect(folders): folders is a list of the folders the game may
// use. Once on, the guard stays on for the life of the engine state.
int builtin_protect(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    if (engine.guard.on)
        return luaL_error(L, "the file guard is already on");
    guard_reset(&engine.guard);
    for (int i = 1;; i++) {
        lua_rawgeti(L, 1, i);
        const char* folder = lua_tostring(L, -1);
        lua_pop(L, 1);
        if (!folder)
            break;
        guard_add_folder(&engine.guard, folder);
    }
    char library[engine_path_size];
    if (library_path(library))
        guard_set_library(&engine.guard, library);
    lua_settop(L, 1);
    lua_getglobal(L, "io");
    lua_getglobal(L, "os");
    lua_getglobal(L, "package");
    if (!lua_istable(L, 2) || !lua_istable(L, 3) || !lua_istable(L, 4))
        return luaL_error(L, "the file guard needs the io, os and package libraries");
    wrap_field(L, 2, "open", guarded_open);
    wrap_field(L, 2, "lines", guarded_lines);
    wrap_field(L, 2, "input", guarded_input);
    wrap_field(L, 2, "output", guarded_output);
    set_field(L, 3, "remove", guarded_remove);
    set_field(L, 3, "rename", guarded_rename);
    lua_pushcfunction(L, guarded_loadfile);
    lua_setglobal(L, "loadfile");
    lua_getfield(L, 4, "loaders");
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 4);
        lua_pushcclosure(L, guarded_searcher, 1);
        lua_rawseti(L, -2, 2);
    }
    engine.guard.on = 1;
    return 0;
}
