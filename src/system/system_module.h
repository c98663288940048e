#pragma once

struct lua_State;

// Opens the system module: input, waiting, window title and mode, speech,
// working folder, directory listings, logging and UTF-8 stepping.
int system_open(lua_State* L);
