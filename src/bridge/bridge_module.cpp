// The parlour module of the host state, and the tiny extension that gives
// every engine state core_eval and runs the front end's "lanternix.lua".
#include "bridge/bridge_module.h"
#include "parlour/parlour.h"
#include "zplay/zplay_binding.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The state that opened the module; core_eval runs its texts there, on
// the host thread that is inside the bridge at that moment (a coroutine of
// the core scripts may be the one that called parlour.cmd).
lua_State* host_state = nullptr;
lua_State* host_caller = nullptr;

// Records L as the host thread calling into the engine until the matching
// leave_engine.
lua_State* enter_engine(lua_State* L)
{
    lua_State* saved = host_caller;
    host_caller = L;
    return saved;
}

void leave_engine(lua_State* saved)
{
    host_caller = saved;
}

// The values a host text returned, copied into the engine state: numbers
// (also numeric strings) as numbers, booleans, strings whole (zero bytes
// too); everything else as nil.
void push_converted(lua_State* engine_L, lua_State* host, int index)
{
    int type = lua_type(host, index);
    if (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(host, index)))
        lua_pushnumber(engine_L, lua_tonumber(host, index));
    else if (type == LUA_TBOOLEAN)
        lua_pushboolean(engine_L, lua_toboolean(host, index));
    else if (type == LUA_TSTRING) {
        size_t size = 0;
        const char* text = lua_tolstring(host, index, &size);
        lua_pushlstring(engine_L, text, size);
    }
    else
        lua_pushnil(engine_L);
}

// core_eval(text) in the engine state: runs text in the host state.
int core_eval(lua_State* L)
{
    const char* text = luaL_optstring(L, 1, nullptr);
    if (!text)
        return 0;
    lua_State* H = host_caller ? host_caller : host_state;
    if (!H || !lua_checkstack(H, 2))
        return luaL_error(L, "core_eval: no host state");
    int base = lua_gettop(H);
    int status = luaL_loadstring(H, text);
    if (status == 0) {
        status = lua_pcall(H, 0, LUA_MULTRET, 0);
        if (status != 0)
            lua_gc(H, LUA_GCCOLLECT, 0);
    }
    if (status != 0 && !lua_isnil(H, -1)) {
        const char* message = lua_tostring(H, -1);
        lua_pushboolean(L, 0);
        lua_pushstring(L, message ? message : "(error object is not a string)");
        lua_settop(H, base);
        return 2;
    }
    int n = lua_gettop(H) - base;
    if (!lua_checkstack(L, n + 1)) {
        lua_settop(H, base);
        return luaL_error(L, "core_eval: too many results");
    }
    lua_pushboolean(L, 1);
    for (int i = base + 1; i <= base + n; i++)
        push_converted(L, H, i);
    lua_settop(H, base);
    return n + 1;
}

const luaL_Reg engine_functions[] = {
    {"core_eval", core_eval},
    {nullptr, nullptr},
};

int tiny_init()
{
    parlour_register_functions(engine_functions);
    char path[1024];
    snprintf(path, sizeof path, "%s/plume3/lanternix.lua", parlour_set_plume_path(nullptr));
    return parlour_load_file(path);
}

parlour_extension tiny_extension = {{nullptr, nullptr}, tiny_init, nullptr, nullptr, nullptr};

// A script that reached the host through core_eval must find its engine
// state intact when it returns: opening or stopping a game from there is
// refused.
int refuse_when_busy(lua_State* L, const char* what)
{
    if (parlour_busy())
        return luaL_error(L, "parlour.%s: not allowed while the game is running a script", what);
    return 0;
}

int push_failure(lua_State* L)
{
    lua_pushboolean(L, 0);
    if (const char* error = parlour_last_error())
        lua_pushstring(L, error);
    else
        lua_pushnil(L);
    return 2;
}

int bridge_init(lua_State* L)
{
    const char* path = luaL_optstring(L, 1, nullptr);
    if (!path)
        return 0;
    refuse_when_busy(L, "init");
    parlour_register_extension(&tiny_extension);
    zplay_register();
    lua_State* saved = enter_engine(L);
    int failed = parlour_init(path) != 0 || parlour_start() != 0;
    leave_engine(saved);
    if (failed)
        return push_failure(L);
    lua_pushboolean(L, 1);
    return 1;
}

int bridge_done(lua_State* L)
{
    refuse_when_busy(L, "done");
    lua_State* saved = enter_engine(L);
    parlour_done();
    leave_engine(saved);
    return 0;
}

// An answer's text with every zero byte shown as U+FFFD: the front end
// draws and writes texts that end at a zero byte, and the rest of the
// answer must not vanish.
void push_answer(lua_State* L, const char* text, size_t size)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (const char* zero = static_cast<const char*>(memchr(text, 0, size))) {
        luaL_addlstring(&b, text, size_t(zero - text));
        luaL_addstring(&b, "\xEF\xBF\xBD");
        size -= size_t(zero - text) + 1;
        text = zero + 1;
    }
    luaL_addlstring(&b, text, size);
    luaL_pushresult(&b);
}

int bridge_cmd(lua_State* L)
{
    const char* command = luaL_optstring(L, 1, nullptr);
    if (!command)
        return 0;
    int status = 1;
    size_t length = 0;
    lua_State* saved = enter_engine(L);
    char* text = parlour_cmd(command, &status, &length);
    leave_engine(saved);
    lua_pushboolean(L, status == 0);
    push_answer(L, text ? text : "", text ? length : 0);
    free(text);
    return 2;
}

// A limit field of the table at index 1: nil keeps the value, else a
// number from 0 (no limit) to most.
double limit_field(lua_State* L, const char* name, double value, double most)
{
    lua_getfield(L, 1, name);
    if (!lua_isnil(L, -1)) {
        double n = lua_tonumber(L, -1);
        if (lua_type(L, -1) != LUA_TNUMBER || !(n >= 0 && n <= most))
            luaL_error(L, "parlour.limits: %s must be a number from 0 to %.0f", name, most);
        value = n;
    }
    lua_pop(L, 1);
    return value;
}

// limits([{time = seconds, memory = bytes, answer = bytes}]): the limits
// as they were, in the same form; the fields given are changed (0: no
// limit).
int bridge_limits(lua_State* L)
{
    parlour_limits limits = parlour_get_limits();
    if (!lua_isnoneornil(L, 1)) {
        luaL_checktype(L, 1, LUA_TTABLE);
        parlour_limits changed = limits;
        changed.seconds = limit_field(L, "time", changed.seconds, 1e9);
        changed.memory = size_t(limit_field(L, "memory", double(changed.memory), 1e15));
        changed.answer = size_t(limit_field(L, "answer", double(changed.answer), 1e15));
        parlour_set_limits(changed);
    }
    lua_createtable(L, 0, 3);
    lua_pushnumber(L, limits.seconds);
    lua_setfield(L, -2, "time");
    lua_pushnumber(L, double(limits.memory));
    lua_setfield(L, -2, "memory");
    lua_pushnumber(L, double(limits.answer));
    lua_setfield(L, -2, "answer");
    return 1;
}

int bridge_debug(lua_State* L)
{
    int flag = lua_toboolean(L, 1) ? 1 : 0;
    lua_State* saved = enter_engine(L);
    parlour_set_debug(flag);
    leave_engine(saved);
    return 0;
}

int bridge_error(lua_State* L)
{
    const char* text = luaL_optstring(L, 1, nullptr);
    if (const char* error = parlour_last_error())
        lua_pushstring(L, error);
    else
        lua_pushnil(L);
    if (text)
        parlour_set_error(*text ? text : nullptr);
    return 1;
}

int bridge_standalone(lua_State* L)
{
    int flag = lua_toboolean(L, 1) ? 1 : 0;
    lua_State* saved = enter_engine(L);
    parlour_set_standalone(flag);
    leave_engine(saved);
    return 0;
}

// archive_read(name): a stored file of the open game's archive (pictures
// of a packed game), or nil and why not.
int bridge_archive_read(lua_State* L)
{
    return parlour_archive_read(L, luaL_checkstring(L, 1));
}

const luaL_Reg bridge_functions[] = {
    {"init", bridge_init},
    {"story_info", zplay_story_info},
    {"done", bridge_done},
    {"cmd", bridge_cmd},
    {"debug", bridge_debug},
    {"error", bridge_error},
    {"standalone", bridge_standalone},
    {"archive_read", bridge_archive_read},
    {"limits", bridge_limits},
    {nullptr, nullptr},
};

} // namespace

int bridge_open(lua_State* L)
{
    host_state = L;
    lua_createtable(L, 0, 8);
    luaL_register(L, nullptr, bridge_functions);
    return 1;
}
