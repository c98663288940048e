// The test-only `testhost` Lua module: pushes input events into SDL's
// queue so that scripted tests drive the real player the way a person
// would. Built only into the test copy of the host, never shipped.
#pragma once

struct lua_State;

int testhost_open(lua_State* L);
