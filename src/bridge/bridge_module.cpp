// The parlour Lua module. (Placeholder until the engine bridge lands.)
#include "bridge/bridge_module.h"

extern "C" {
#include <lua.h>
#include <lauxlib.h>
}

static lua_State* host_state = nullptr;

static int bridge_stub(lua_State*)
{
    return 0;
}

static const luaL_Reg bridge_functions[] = {
    {"init", bridge_stub}, {"done", bridge_stub}, {"cmd", bridge_stub},
    {"debug", bridge_stub}, {"error", bridge_stub}, {"standalone", bridge_stub},
    {nullptr, nullptr},
};

int bridge_open(lua_State* L)
{
    host_state = L;
    lua_createtable(L, 0, 6);
    luaL_register(L, nullptr, bridge_functions);
    return 1;
}
