#pragma once

struct lua_State;

// Opens the parlour module of the host state and records that state as the
// one core_eval runs in.
int bridge_open(lua_State* L);
