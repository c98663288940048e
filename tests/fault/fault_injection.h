// Fault injection for the engine library: the test executable is linked
// with --wrap for the C library calls that the archive, the pack operation
// and script loading make, so that the Nth such call fails as the system
// would let it fail (no memory, a failed open, a read or write error).
// The wrappers also count what is taken and given back: heap blocks,
// streams and folder handles, so a test sees any leak at once.
#pragma once

#include <cstddef>

extern "C" {
#include <lua.h>
}

enum fault_kind : unsigned {
    fault_alloc = 1, // malloc, calloc, realloc, strdup
    fault_io = 2,    // fopen, fread, fwrite, fgetc, fputc, fseeko, ftello, fclose, opendir, readdir
};

// Counts calls of the given kinds from now on; the call numbered fail_at
// (1 = the first) fails, 0 fails none. Resets the counts of what is held.
void fault_arm(unsigned kinds, long fail_at);
// Stops failing and counting; returns the number of calls counted.
long fault_disarm();
// What the wrapped calls took since fault_arm and have not given back.
size_t fault_held_blocks();
size_t fault_held_streams();
size_t fault_held_folders();
// True when the call numbered fail_at was reached (and failed).
bool fault_fired();

// A Lua allocator over the state's own that fails its Nth allocation
// (growing a block counts; freeing and shrinking never fail).
void fault_wrap_lua_allocator(lua_State* L, long fail_at);
void fault_unwrap_lua_allocator(lua_State* L);
long fault_lua_allocations();
