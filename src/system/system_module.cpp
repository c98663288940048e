// The system Lua module. (Placeholder until the system module lands.)
#include "system/system_module.h"
#include "platform/platform.h"

extern "C" {
#include <lua.h>
#include <lauxlib.h>
}

static int system_stub(lua_State*)
{
    return 0;
}

static int system_poll(lua_State* L)
{
    return platform_poll(L);
}

static const luaL_Reg system_functions[] = {
    {"poll", system_poll}, {"wait", system_stub}, {"title", system_stub},
    {"window_mode", system_stub}, {"chdir", system_stub}, {"mkdir", system_stub},
    {"time", system_stub}, {"utf_next", system_stub}, {"utf_prev", system_stub},
    {"utf_len", system_stub}, {"utf_sym", system_stub}, {"readdir", system_stub},
    {"sleep", system_stub}, {"input", system_stub}, {"log", system_stub},
    {"speak", system_stub}, {"is_speak", system_stub}, {nullptr, nullptr},
};

int system_open(lua_State* L)
{
    lua_createtable(L, 0, 17);
    luaL_register(L, nullptr, system_functions);
    return 1;
}
