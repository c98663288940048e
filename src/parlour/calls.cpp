// Calls into the scripts: the protected call, named calls with typed
// arguments, text and file evaluation, the flag setters and the command
// path to iface:cmd.
//
// Re-entry: a script may reach the host through core_eval, and the host
// may call the engine again from there. Every operation therefore reads
// its results relative to the stack height at its own start and removes
// only what it added, never the values of the operation it runs inside.
#include "parlour/engine_state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t name_size = 64; // function names keep at most 63 characters

// Message handler of the protected calls while debugging: the message with
// a traceback from the function that raised it.
int traceback_handler(lua_State* L)
{
    lua_getglobal(L, "debug");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_getfield(L, -1, "traceback");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return 1;
    }
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

// Pushes the value of the global named by argument 1 and, when argument 2
// is a field name, replaces it by that field; with argument 3 true the
// global follows once more as the method's self. Run under protection:
// the globals are whatever the game made of them, so reading them may fail
// or run metamethods (a strict-mode _G, a missing table).
int lookup_named(lua_State* L)
{
    const char* global = lua_tostring(L, 1);
    lua_getglobal(L, global);
    if (lua_isnil(L, 2))
        return 1;
    if (!lua_istable(L, 4)) {
        if (!luaL_getmetafield(L, 4, "__index"))
            return luaL_error(L, "attempt to index global '%s' (a %s value)", global,
                luaL_typename(L, 4));
        lua_pop(L, 1);
    }
    lua_pushvalue(L, 2);
    lua_gettable(L, 4);
    if (!lua_toboolean(L, 3))
        return 1;
    lua_getglobal(L, global);
    return 2;
}

// Pushes the function named "f", "t.f" or "t:f" and, for the method form,
// the table as its first argument; *nargs counts that argument. Returns 0,
// or the status of a failed lookup with its error value alone on top.
int push_named(lua_State* L, const char* name, int* nargs)
{
    char buffer[name_size];
    snprintf(buffer, sizeof buffer, "%s", name);
    char* split = strchr(buffer, '.');
    if (!split)
        split = strchr(buffer, ':');
    int base = lua_gettop(L);
    lua_pushcfunction(L, lookup_named);
    if (split) {
        bool method = *split == ':';
        *split = 0;
        lua_pushstring(L, buffer);
        lua_pushstring(L, split + 1);
        lua_pushboolean(L, method);
    } else {
        lua_pushstring(L, buffer);
        lua_pushnil(L);
        lua_pushboolean(L, 0);
    }
    int status = protected_call(L, 3);
    *nargs = lua_gettop(L) - base - 1;
    return status;
}

void push_arg(lua_State* L, const parlour_arg& arg)
{
    switch (arg.type) {
    case parlour_arg_nil:
        lua_pushnil(L);
        break;
    case parlour_arg_number:
        // atoi's reading, kept to the low 32 bits.
        lua_pushnumber(L, int32_t(uint32_t(strtoll(arg.text, nullptr, 10))));
        break;
    case parlour_arg_boolean:
        lua_pushboolean(L, strcmp(arg.text, "true") == 0);
        break;
    default:
        lua_pushstring(L, arg.text);
        break;
    }
}

int named_call_failed(lua_State* L, const char* name, int status)
{
    fprintf(stderr, "Error calling:%s\n", name);
    return call_failed(L, status);
}

// Runs the statement "NAME=true" or "NAME=false" in the engine state.
void set_global_flag(const char* name, int flag)
{
    lua_State* L = engine.state;
    if (!L)
        return;
    char statement[32];
    snprintf(statement, sizeof statement, "%s=%s", name, flag ? "true" : "false");
    int base = lua_gettop(L);
    parlour_eval(statement);
    lua_settop(L, base);
}

} // namespace

int protected_call(lua_State* L, int nargs)
{
    int handler = 0;
    if (engine.debug && lua_checkstack(L, 1)) {
        handler = lua_gettop(L) - nargs;
        lua_pushcfunction(L, traceback_handler);
        lua_insert(L, handler);
    }
    engine.call_depth++;
    int status = lua_pcall(L, nargs, LUA_MULTRET, handler);
    engine.call_depth--;
    // The flag may have changed during the call: remove what was pushed
    // here, nothing else.
    if (handler)
        lua_remove(L, handler);
    return status;
}

int load_failed(lua_State* L, int status)
{
    if (lua_isnil(L, -1))
        return status;
    return parlour_report_error(L);
}

int call_failed(lua_State* L, int status)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return load_failed(L, status);
}

int parlour_call_args(const char* name, const parlour_arg* args)
{
    lua_State* L = engine.state;
    if (!L || !name)
        return -1;
    int count = 0;
    while (args && args[count].text)
        count++;
    if (!lua_checkstack(L, count + 6))
        return -1;
    int nargs = 0;
    int status = push_named(L, name, &nargs);
    if (status != 0)
        return named_call_failed(L, name, status);
    for (int i = 0; i < count; i++)
        push_arg(L, args[i]);
    status = protected_call(L, nargs + count);
    if (status != 0)
        return named_call_failed(L, name, status);
    return 0;
}

int parlour_call(const char* name)
{
    return parlour_call_args(name, nullptr);
}

int parlour_eval(const char* text)
{
    lua_State* L = engine.state;
    if (!L || !text || !lua_checkstack(L, 2))
        return -1;
    int status = luaL_loadstring(L, text);
    if (status != 0) {
        load_failed(L, status);
        return -1;
    }
    if (protected_call(L, 0) != 0) {
        call_failed(L, -1);
        return -1;
    }
    return 0;
}

int parlour_load_file(const char* path)
{
    lua_State* L = engine.state;
    if (!L || !path || !lua_checkstack(L, 2))
        return -1;
    int base = lua_gettop(L);
    int status = luaL_loadfile(L, path);
    if (status != 0)
        status = load_failed(L, status);
    else if ((status = protected_call(L, 0)) != 0)
        status = call_failed(L, status);
    lua_settop(L, base);
    return status;
}

int parlour_set_debug(int flag)
{
    int old = engine.debug;
    engine.debug = flag;
    set_global_flag("DEBUG", flag);
    return old;
}

int parlour_set_standalone(int flag)
{
    int old = engine.standalone;
    engine.standalone = flag;
    set_global_flag("STANDALONE", flag);
    return old;
}

char* parlour_cmd(const char* command, int* status)
{
    if (!command)
        return nullptr;
    char* copy = strdup(command);
    if (!copy)
        return nullptr;
    lua_State* L = engine.state;
    int base = L ? lua_gettop(L) : 0;
    const parlour_arg args[] = {{parlour_arg_string, copy}, {parlour_arg_nil, nullptr}};
    parlour_call_args("iface:cmd", args);
    free(copy);

    char* result = nullptr;
    if (L && engine.state == L) {
        int n = lua_gettop(L) - base;
        if (n >= 1 && lua_isstring(L, base + 1))
            result = strdup(lua_tostring(L, base + 1));
        if (status)
            *status = n >= 2 && !lua_toboolean(L, base + 2) ? 1 : 0;
        lua_settop(L, base);
    } else if (status) {
        *status = 1;
    }
    walk_hooks(hook_kind::cmd);
    return result;
}
