// The engine's process-wide state and the helpers its units share. Only
// the engine's own sources include this; everyone else uses parlour.h.
#pragma once

#include "parlour/guard.h"
#include "parlour/parlour.h"

extern "C" {
#include <lauxlib.h>
}

#include <cstddef>
#include <cstdint>

struct gpk_archive;

constexpr size_t engine_path_size = 4096; // at most 4095 bytes of path

struct engine_globals {
    lua_State* state = nullptr;
    char* api_name = nullptr;                 // heap text or nullptr
    char api_path[engine_path_size + 1] = {}; // plume path "/" API name
    const char* main_script = nullptr;        // "main3.lua", "main.lua", "story.lua" or nullptr
    bool story_file = false;                  // a Z-machine story: main script in the API folder
    char game_path[engine_path_size] = {};    // as given to parlour_init
    char start_dir[engine_path_size] = {};    // working directory at init, '/' separators
    gpk_archive* archive = nullptr;
    char* last_error = nullptr;
    int32_t call_depth = 0;
    int32_t debug = 0;
    int32_t standalone = 0;
    // Non-zero while a game is being opened or closed; with call_depth it
    // tells parlour_busy.
    int32_t lifecycle = 0;
    // Non-zero while an operation works on the engine state, also outside
    // its protected calls: a collection step there runs the game's
    // finalizers, which must not be able to close the state either.
    int32_t operations = 0;
    // Registry references of the engine state's own C functions, made when
    // the state is built: fetching them allocates nothing, so no collection
    // step can run outside a protected call.
    int handler_ref = LUA_NOREF;
    int named_call_ref = LUA_NOREF;
    // What the game's scripts may open; off until the engine-side script
    // turns it on (parlour_protect), and for every new state.
    file_guard guard = {};
};

extern engine_globals engine;

// Marks an engine operation for its lifetime (see engine_globals::operations).
struct engine_operation {
    engine_operation() { engine.operations++; }
    ~engine_operation() { engine.operations--; }
    engine_operation(const engine_operation&) = delete;
    engine_operation& operator=(const engine_operation&) = delete;
};

enum class hook_kind { init, done, error, cmd };

// Reports a text the engine's one way: "Error: %s\n" on standard error,
// stored as the last error, error hooks run. Always -1.
int report_text(const char* text);

// Walks one hook from the most recently registered extension on; returns
// the first non-zero result (which ended the walk) or 0.
int walk_hooks(hook_kind kind);

// Runs the function below its nargs arguments on top of L under the
// traceback handler (when debugging) and counts the call depth. Returns the
// lua_pcall status; the results, or the error value, are left on the stack.
int protected_call(lua_State* L, int nargs);
// Registers the C functions that protected and named calls fetch from the
// registry; called once for every new engine state, before any script runs.
void register_call_functions(lua_State* L);
// A number as Lua's tostring writes it ("%.14g", NaN as "nan"), made without
// the Lua allocator. Returns buffer.
const char* format_number(lua_Number n, char (&buffer)[32]);
// The shared handling of a failed protected call: full collection, then the
// report of the error value unless it is nil. -1 after a report, else status.
int call_failed(lua_State* L, int status);
// A failed compile: the report of the error value unless it is nil.
int load_failed(lua_State* L, int status);

// Limits (limits.cpp).

// Gives a new engine state its limits: the counting allocator, the JIT
// compiler off, the budget hook and, unless the game is trusted, no way to
// define finalizers. Runs before any script.
void attach_limits(lua_State* L);
// Closes an engine state made by the engine (use it, not lua_close).
void close_engine_state(lua_State* L);

// Arms the time budget, the C-stack bound and the memory cap for its
// lifetime when it marks the outermost call into the game.
class call_budget {
public:
    explicit call_budget(lua_State* L);
    ~call_budget();
    call_budget(const call_budget&) = delete;
    call_budget& operator=(const call_budget&) = delete;

private:
    bool armed_;
};

// For C code that runs long without running Lua (the pattern matcher):
// false once the call is out of time or stopped; raise_budget_error then
// raises the error the hook would.
bool budget_in_time();
[[noreturn]] void raise_budget_error(lua_State* L);

// The text to report for a failed call when a limit ended it (status is
// the call's), or nullptr.
const char* limit_failure_text(int status, char (&buffer)[128]);

// Lua's string.find, match, gmatch and gsub in L replaced by the engine's
// own matcher, which gives up on patterns that backtrack without end.
void install_patterns(lua_State* L);

// How the game's own script files may be compiled: as source text only,
// unless the player trusts the game (debug mode). LuaJIT does not verify
// precompiled bytecode, and crafted bytecode can reach memory the game's
// sandbox never hands out.
inline const char* game_chunk_mode()
{
    return engine.debug ? "bt" : "t";
}

// The API path made absolute with the start directory, as it stands, into
// path; nullptr when the two do not fit.
char* library_path(char (&path)[engine_path_size]);

// Compiles the script file name (from the game archive when it holds it,
// else from disk), decoding the encoded form when encoded is non-zero.
// Leaves the chunk, or one error message, on the stack; 0 or a load status.
int load_script(lua_State* L, const char* name, int encoded);
// Compiles the plain script file at path from disk (never the archive),
// through the file guard while it is on; the chunk name is "@" and path.
// The mode ("t", "b", "bt") is the game's when nullptr. Leaves the chunk,
// or one error message, on the stack; 0 or a load status.
int load_disk_script(lua_State* L, const char* path, guard_use use, const char* mode = nullptr);

// The built-in functions of every engine state, ending with an empty entry.
extern const luaL_Reg engine_builtins[];
// Registers "directory metatable" in L's registry; it stays on the stack.
void create_directory_metatable(lua_State* L);
int builtin_readdir(lua_State* L);
int builtin_dofile(lua_State* L);
int builtin_doencfile(lua_State* L);
int builtin_protect(lua_State* L);
int builtin_archive_has(lua_State* L);
int builtin_archive_read(lua_State* L);
