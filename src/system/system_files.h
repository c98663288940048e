#pragma once

struct lua_State;

// Adds the file questions of the system module to the table on top of the
// stack: file_time(path) and archive_read(path, name [, max]).
void system_add_file_functions(lua_State* L);
