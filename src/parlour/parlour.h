// The story engine: one process-wide engine with its own Lua state.
//
// Calling order: parlour_set_plume_path (once), then per game parlour_init,
// parlour_start, any number of parlour_cmd, parlour_done.
#pragma once

#include "parlour/list.h"

#include <cstddef>
#include <cstdint>

struct lua_State;
struct luaL_Reg;

// A hook takes nothing and returns 0 to let the walk go on; any other value
// ends the walk (a negative init result also fails parlour_init).
using parlour_hook = int (*)();

// Supplied and owned by an extension; the engine only links it, so the
// record must stay valid while linked (in practice: static).
struct parlour_extension {
    list_node link;
    parlour_hook init;  // a game was opened, after the library script
    parlour_hook done;  // the engine stops, before its state is closed
    parlour_hook error; // end of every error report
    parlour_hook cmd;   // end of every parlour_cmd
};

// One typed argument of parlour_call_args; a record whose text is nullptr
// ends the list.
enum parlour_arg_type : int32_t {
    parlour_arg_nil = 0,
    parlour_arg_number = 1,
    parlour_arg_string = 2,
    parlour_arg_boolean = 3,
};

struct parlour_arg {
    int32_t type;
    const char* text;
};

// Limits on the game's code, for every game that is opened; 0 turns one
// off. A call into the game (start-up, a command, a named call) that runs
// longer than seconds fails with "The game took too long to answer"; the
// engine state holds at most memory bytes while the game's code runs; an
// answer of parlour_cmd keeps at most answer bytes and a note that it was
// cut.
struct parlour_limits {
    double seconds = 5;
    size_t memory = size_t(256) << 20;
    size_t answer = size_t(256) << 10;
};

// Settings and texts.

parlour_limits parlour_get_limits();
// Applies at once, also to a game that is open.
void parlour_set_limits(const parlour_limits& limits);
// Stops the game code running at this moment with "The game was stopped:
// the player is closing."; calls begun later run as usual. Safe to call
// from a signal handler.
void parlour_interrupt();
// Sets the directory of the engine script libraries and returns the current
// value (borrowed). nullptr changes nothing; "" restores "./plume"; longer
// texts are cut to 4095 bytes.
const char* parlour_set_plume_path(const char* path);
// Replaces the last error by a copy of text (nullptr clears it); copies
// longer than 512 characters keep 508 and get "...".
void parlour_set_error(const char* text);
// The last error (borrowed, valid until the next change) or nullptr.
const char* parlour_last_error();

// Extensions, native functions and the error report.

// Links the record at the front of the extension list unless it is already
// there. Always 0.
int parlour_register_extension(parlour_extension* ext);
// Adds a registration list to the engine state's globals; -1 without one.
int parlour_register_functions(const luaL_Reg* functions);
// Reports the value on top of L's stack: "Error: %s\n" on standard error,
// stored as the last error, popped, error hooks run. Always -1.
int parlour_report_error(lua_State* L);

// Lifecycle.

// Chooses the script library: "" means none (the API path is the plume
// path), a name with ".." is refused with "Wrong API.". 0 or -1.
int parlour_set_api(const char* name);
// Opens the game directory or game archive at path: detects its library,
// builds the engine state, runs the library script and the init hooks and
// enters the game directory. 0 when the game is open, -1 otherwise.
int parlour_init(const char* path);
// Runs plume:init, the game's main script and game:ini. 0 or -1; on
// failure the engine stays open until parlour_done.
int parlour_start();
// Stops the game: done hooks, engine state closed, archive closed, start
// directory restored.
void parlour_done();
// Non-zero while the engine runs script code, works on its state in any
// other operation (a finalizer may run then), or opens or closes a game:
// a nested parlour_init or parlour_done is refused then.
int parlour_busy();
// The engine state, or nullptr while no game is open.
lua_State* parlour_state();

// Calls into the scripts.

// Sends one command to iface:cmd. Returns its text as a new heap text the
// caller frees, or nullptr; *status (if given) is 0 when the command was
// accepted, *length (if given) the text's length: the text may hold zero
// bytes. A text over the answer limit is cut and ends with a note. nullptr
// command: nothing happens and nullptr is returned.
char* parlour_cmd(const char* command, int* status, size_t* length = nullptr);
// Calls a script function named "f", "t.f" or "t:f" (the method form).
// 0 with the results left on the stack, or non-zero on failure.
int parlour_call(const char* name);
int parlour_call_args(const char* name, const parlour_arg* args);
// Pushes onto L the whole stored file `name` of the open game's archive
// (the game itself, or its folder's data.gpk) as a string, or nil and
// why not. Names are looked up as dofile does. Returns the count pushed.
int parlour_archive_read(lua_State* L, const char* name);
// Compiles and runs Lua text; 0 with its results left on the stack, or -1.
int parlour_eval(const char* text);
// Loads and runs a script file from disk; the stack is left as it was.
// 0, -1 after a report, or the Lua status of an error whose value was nil.
int parlour_load_file(const char* path);
// Set a flag, also as DEBUG or STANDALONE in a running engine; return the
// previous value.
int parlour_set_debug(int flag);
int parlour_set_standalone(int flag);
