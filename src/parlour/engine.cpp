// Engine state and lifecycle: settings, the last error and its report, the
// extension list and its hook walks, and stopping the engine.
#include "parlour/engine_state.h"
#include "parlour/gpk.h"
#include "parlour/paths.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

engine_globals engine;

namespace {

constexpr const char* default_plume_path = "./plume";
char plume_path[engine_path_size] = "./plume";

// Stored errors keep at most this many characters; longer ones are cut to
// error_keep characters and "...".
constexpr size_t error_limit = 512;
constexpr size_t error_keep = 508;

list_node extensions = LIST_HEAD_INIT(extensions);

parlour_hook hook_of(const parlour_extension* ext, hook_kind kind)
{
    switch (kind) {
    case hook_kind::init:
        return ext->init;
    case hook_kind::done:
        return ext->done;
    case hook_kind::error:
        return ext->error;
    case hook_kind::cmd:
        return ext->cmd;
    }
    return nullptr;
}

bool is_registered(const parlour_extension* ext)
{
    for (const list_node* n = extensions.next; n != &extensions; n = n->next)
        if (n == &ext->link)
            return true;
    return false;
}

// A copy of text under the length rule, or nullptr when memory runs out.
char* copy_error(const char* text)
{
    size_t length = strlen(text);
    size_t kept = length > error_limit ? error_keep : length;
    char* copy = static_cast<char*>(malloc(kept + 4));
    if (!copy)
        return nullptr;
    memcpy(copy, text, kept);
    strcpy(copy + kept, length > error_limit ? "..." : "");
    return copy;
}

// Registers the luaL_Reg list given as light userdata into _G.
int register_globals(lua_State* L)
{
    auto* functions = static_cast<const luaL_Reg*>(lua_touserdata(L, 1));
    lua_getglobal(L, "_G");
    luaL_register(L, nullptr, functions);
    return 0;
}

} // namespace

const char* parlour_set_plume_path(const char* path)
{
    if (path)
        snprintf(plume_path, sizeof plume_path, "%s", *path ? path : default_plume_path);
    return plume_path;
}

void parlour_set_error(const char* text)
{
    // Copy before freeing: text may be the current error itself.
    char* copy = text ? copy_error(text) : nullptr;
    free(engine.last_error);
    engine.last_error = copy;
}

const char* parlour_last_error()
{
    return engine.last_error;
}

int parlour_register_extension(parlour_extension* ext)
{
    if (ext && !is_registered(ext))
        list_add(&extensions, &ext->link);
    return 0;
}

int walk_hooks(hook_kind kind)
{
    for (list_node* n = extensions.next; n != &extensions; n = n->next) {
        auto* ext = static_cast<parlour_extension*>(list_record(n, offsetof(parlour_extension, link)));
        parlour_hook hook = hook_of(ext, kind);
        if (!hook)
            continue;
        if (int result = hook())
            return result;
    }
    return 0;
}

int parlour_register_functions(const luaL_Reg* functions)
{
    lua_State* L = engine.state;
    if (!L)
        return -1;
    // Protected: a game may have given _G a __newindex that raises.
    int status = lua_cpcall(L, register_globals, const_cast<luaL_Reg*>(functions));
    if (status != 0) {
        load_failed(L, status);
        return -1;
    }
    return 0;
}

int report_text(const char* text)
{
    fprintf(stderr, "Error: %s\n", text);
    parlour_set_error(text);
    walk_hooks(hook_kind::error);
    return -1;
}

int parlour_report_error(lua_State* L)
{
    // A number is written here: lua_tostring would allocate, and this runs
    // outside protected calls, where a collection step may run a finalizer
    // that raises.
    char number[32];
    const char* text = "(error object is not a string)";
    if (lua_type(L, -1) == LUA_TNUMBER)
        text = format_number(lua_tonumber(L, -1), number);
    else if (lua_type(L, -1) == LUA_TSTRING)
        text = lua_tostring(L, -1);
    fprintf(stderr, "Error: %s\n", text);
    parlour_set_error(text);
    lua_pop(L, 1);
    walk_hooks(hook_kind::error);
    return -1;
}

int parlour_busy()
{
    return engine.call_depth > 0 || engine.lifecycle > 0 || engine.operations > 0;
}

lua_State* parlour_state()
{
    return engine.state;
}

void parlour_done()
{
    // Closing the state under a running script would pull it from under
    // that script's feet.
    if (parlour_busy()) {
        report_text("The game can not be stopped while it runs a script.");
        return;
    }
    engine.lifecycle++;
    lua_State* L = engine.state;
    if (L) {
        walk_hooks(hook_kind::done);
        // Forgotten before it is closed: finalizers that reach the engine
        // again find no state.
        engine.state = nullptr;
        close_engine_state(L);
    }
    guard_reset(&engine.guard);
    gpk_close(engine.archive);
    engine.archive = nullptr;
    if (L)
        change_dir(engine.start_dir);
    free(engine.api_name);
    engine.api_name = nullptr;
    engine.lifecycle--;
}
