// Calls into the scripts: the protected call, named calls with typed
// arguments, text and file evaluation, the flag setters and the command
// path to iface:cmd.
//
// Re-entry: a script may reach the host through core_eval, and the host
// may call the engine again from there. Every operation therefore reads
// its results relative to the stack height at its own start and removes
// only what it added, never the values of the operation it runs inside.
#include "parlour/engine_state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t name_size = 64; // function names keep at most 63 characters

// Message handler of the protected calls while debugging: the message with
// a traceback from the function that raised it.
int traceback_handler(lua_State* L)
{
    lua_getglobal(L, "debug");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_getfield(L, -1, "traceback");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return 1;
    }
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

// A named call as handed to run_named_call.
struct named_call {
    const char* name;
    const parlour_arg* args;
    int count;
};

// Pushes the function named "f", "t.f" or "t:f" and, for the method form,
// the table as its first argument; returns the count of such arguments.
// The globals are whatever the game made of them, so reading them may raise
// or run metamethods (a strict-mode _G, a missing table): the caller runs
// under protection.
int push_named_function(lua_State* L, const char* name)
{
    char buffer[name_size];
    snprintf(buffer, sizeof buffer, "%s", name);
    char* split = strchr(buffer, '.');
    if (!split)
        split = strchr(buffer, ':');
    if (!split) {
        lua_getglobal(L, buffer);
        return 0;
    }
    const bool method = *split == ':';
    *split = 0;
    lua_getglobal(L, buffer);
    const int table = lua_gettop(L);
    if (!lua_istable(L, table)) {
        if (!luaL_getmetafield(L, table, "__index"))
            return luaL_error(L, "attempt to index global '%s' (a %s value)", buffer,
                luaL_typename(L, table));
        lua_pop(L, 1);
    }
    lua_pushstring(L, split + 1);
    lua_gettable(L, table);
    lua_remove(L, table);
    if (!method)
        return 0;
    lua_getglobal(L, buffer);
    return 1;
}

void push_arg(lua_State* L, const parlour_arg& arg)
{
    switch (arg.type) {
    case parlour_arg_nil:
        lua_pushnil(L);
        break;
    case parlour_arg_number:
        // atoi's reading, kept to the low 32 bits.
        lua_pushnumber(L, int32_t(uint32_t(strtoll(arg.text, nullptr, 10))));
        break;
    case parlour_arg_boolean:
        lua_pushboolean(L, strcmp(arg.text, "true") == 0);
        break;
    default:
        lua_pushstring(L, arg.text);
        break;
    }
}

// The whole of a named call, run as one protected call: looking the
// function up, pushing the arguments (both allocate, and so may run a
// collection step with the game's finalizers) and calling it. Returns every
// result of the function.
int run_named_call(lua_State* L)
{
    const auto* call = static_cast<const named_call*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    const int self = push_named_function(L, call->name);
    luaL_checkstack(L, call->count, "too many arguments");
    for (int i = 0; i < call->count; i++)
        push_arg(L, call->args[i]);
    lua_call(L, self + call->count, LUA_MULTRET);
    return lua_gettop(L);
}

// Pushes one of the engine state's own C functions, from the registry when
// it is there: lua_pushcfunction allocates a closure, and an allocation
// outside a protected call may run a finalizer that raises.
void push_registered(lua_State* L, int ref, lua_CFunction function)
{
    if (L == engine.state && ref != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (lua_tocfunction(L, -1) == function)
            return;
        lua_pop(L, 1); // the game replaced it through debug.getregistry
    }
    lua_pushcfunction(L, function);
}

// Full collection, run under lua_cpcall: the finalizers it runs are the
// game's and may raise.
int collect_garbage(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

int named_call_failed(lua_State* L, const char* name, int status)
{
    fprintf(stderr, "Error calling:%s\n", name);
    return call_failed(L, status);
}

// Runs the statement "NAME=true" or "NAME=false" in the engine state.
void set_global_flag(const char* name, int flag)
{
    lua_State* L = engine.state;
    if (!L)
        return;
    char statement[32];
    snprintf(statement, sizeof statement, "%s=%s", name, flag ? "true" : "false");
    int base = lua_gettop(L);
    parlour_eval(statement);
    lua_settop(L, base);
}

// A heap copy of an answer of size bytes (zero bytes kept) with a zero
// byte after it, or nullptr. Past the answer limit it keeps what fits, cut
// before a UTF-8 sequence, and a note.
char* copy_answer(const char* text, size_t size, size_t* length)
{
    const size_t limit = parlour_get_limits().answer;
    char note[128] = "";
    size_t kept = size;
    if (limit && size > limit) {
        kept = limit;
        for (int back = 0; back < 3 && kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xc0) == 0x80; back++)
            kept--;
        if (limit >= 1024)
            snprintf(note, sizeof note, "\n\n[The rest of this answer was cut: it was longer than %zu KB.]",
                limit / 1024);
        else
            snprintf(note, sizeof note, "\n\n[The rest of this answer was cut: it was longer than %zu bytes.]",
                limit);
    }
    const size_t note_size = strlen(note);
    char* copy = static_cast<char*>(malloc(kept + note_size + 1));
    if (!copy)
        return nullptr;
    memcpy(copy, text, kept);
    memcpy(copy + kept, note, note_size + 1);
    *length = kept + note_size;
    return copy;
}

} // namespace

int protected_call(lua_State* L, int nargs)
{
    int handler = 0;
    if (engine.debug && lua_checkstack(L, 1)) {
        handler = lua_gettop(L) - nargs;
        push_registered(L, engine.handler_ref, traceback_handler);
        lua_insert(L, handler);
    }
    call_budget budget(L);
    engine.call_depth++;
    int status = lua_pcall(L, nargs, LUA_MULTRET, handler);
    engine.call_depth--;
    // The flag may have changed during the call: remove what was pushed
    // here, nothing else.
    if (handler)
        lua_remove(L, handler);
    return status;
}

int load_failed(lua_State* L, int status)
{
    if (lua_isnil(L, -1))
        return status;
    return parlour_report_error(L);
}

int call_failed(lua_State* L, int status)
{
    // An error raised by a finalizer during the collection is dropped: the
    // failure being handled is the one to report.
    if (lua_cpcall(L, collect_garbage, nullptr) != 0)
        lua_pop(L, 1);
    // A limit that ended the call is named, whatever error value came out
    // of the game's code; the value is kept when it is the limit's own
    // message (while debugging it carries a traceback).
    char buffer[128];
    if (const char* text = limit_failure_text(status, buffer)) {
        const char* value = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        if (!value || strncmp(value, text, strlen(text)) != 0) {
            lua_pop(L, 1);
            return report_text(text);
        }
    }
    return load_failed(L, status);
}

void register_call_functions(lua_State* L)
{
    lua_pushcfunction(L, traceback_handler);
    engine.handler_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, run_named_call);
    engine.named_call_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

const char* format_number(lua_Number n, char (&buffer)[32])
{
    // printf writes "-nan" for a NaN with its sign bit set; Lua writes "nan".
    if (n != n)
        snprintf(buffer, sizeof buffer, "nan");
    else
        snprintf(buffer, sizeof buffer, "%.14g", n);
    return buffer;
}

int parlour_call_args(const char* name, const parlour_arg* args)
{
    lua_State* L = engine.state;
    if (!L || !name)
        return -1;
    engine_operation operation;
    named_call call = {name, args, 0};
    while (args && args[call.count].text)
        call.count++;
    if (!lua_checkstack(L, 3))
        return -1;
    push_registered(L, engine.named_call_ref, run_named_call);
    lua_pushlightuserdata(L, &call);
    int status = protected_call(L, 1);
    if (status != 0)
        return named_call_failed(L, name, status);
    return 0;
}

int parlour_call(const char* name)
{
    return parlour_call_args(name, nullptr);
}

int parlour_eval(const char* text)
{
    lua_State* L = engine.state;
    if (!L || !text || !lua_checkstack(L, 2))
        return -1;
    engine_operation operation;
    int status = luaL_loadstring(L, text);
    if (status != 0) {
        load_failed(L, status);
        return -1;
    }
    if (protected_call(L, 0) != 0) {
        call_failed(L, -1);
        return -1;
    }
    return 0;
}

int parlour_load_file(const char* path)
{
    lua_State* L = engine.state;
    if (!L || !path || !lua_checkstack(L, 2))
        return -1;
    engine_operation operation;
    int base = lua_gettop(L);
    int status = luaL_loadfile(L, path);
    if (status != 0)
        status = load_failed(L, status);
    else if ((status = protected_call(L, 0)) != 0)
        status = call_failed(L, status);
    lua_settop(L, base);
    return status;
}

int parlour_set_debug(int flag)
{
    int old = engine.debug;
    engine.debug = flag;
    set_global_flag("DEBUG", flag);
    return old;
}

int parlour_set_standalone(int flag)
{
    int old = engine.standalone;
    engine.standalone = flag;
    set_global_flag("STANDALONE", flag);
    return old;
}

char* parlour_cmd(const char* command, int* status, size_t* length)
{
    if (!command)
        return nullptr;
    char* copy = strdup(command);
    if (!copy)
        return nullptr;
    char* result = nullptr;
    size_t result_length = 0;
    {
        engine_operation operation;
        lua_State* L = engine.state;
        int base = L ? lua_gettop(L) : 0;
        const parlour_arg args[] = {{parlour_arg_string, copy}, {parlour_arg_nil, nullptr}};
        parlour_call_args("iface:cmd", args);
        free(copy);
        if (L && engine.state == L) {
            int n = lua_gettop(L) - base;
            // A number is written here rather than by lua_tostring, which
            // would allocate outside any protected call.
            char number[32];
            if (n >= 1 && lua_type(L, base + 1) == LUA_TNUMBER) {
                const char* text = format_number(lua_tonumber(L, base + 1), number);
                result = copy_answer(text, strlen(text), &result_length);
            } else if (n >= 1 && lua_type(L, base + 1) == LUA_TSTRING) {
                size_t size = 0;
                const char* text = lua_tolstring(L, base + 1, &size);
                result = copy_answer(text, size, &result_length);
            }
            if (status)
                *status = n >= 2 && !lua_toboolean(L, base + 2) ? 1 : 0;
            lua_settop(L, base);
        } else if (status) {
            *status = 1;
        }
    }
    walk_hooks(hook_kind::cmd);
    if (length)
        *length = result_length;
    return result;
}
