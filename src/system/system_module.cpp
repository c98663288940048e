// The system Lua module: thin wrappers over the platform layer, a few
// POSIX calls and the shared UTF-8 rule.
#include "system/system_module.h"
#include "system/system_files.h"
#include "parlour/utf8.h"
#include "platform/platform.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Lists the names in a directory, "." and ".." left out, in the order the
// stream gives them. 0, or the errno of a failed open.
int list_directory(const char* path, std::vector<std::string>* names)
{
    DIR* dir = opendir(path);
    if (!dir)
        return errno;
    while (const dirent* entry = ::readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names->push_back(entry->d_name);
    }
    closedir(dir);
    return 0;
}

// True when the directory was made or something already exists there.
bool make_directory(const char* path)
{
    return mkdir(path, 0700) == 0 || errno == EEXIST;
}

} // namespace

// The next input event as values: its type, its text if it has one, then
// its numbers; nothing when no event is queued.
static int system_poll(lua_State* L)
{
    platform_event e;
    if (!platform_poll(&e))
        return 0;
    luaL_checkstack(L, 2 + e.number_count, "system.poll");
    lua_pushstring(L, e.type);
    if (e.has_text)
        lua_pushlstring(L, e.text.data(), e.text.size());
    for (int i = 0; i < e.number_count; i++)
        lua_pushnumber(L, e.numbers[i]);
    return 1 + (e.has_text ? 1 : 0) + e.number_count;
}

static int system_wait(lua_State* L)
{
    const float seconds = (float)luaL_checknumber(L, 1);
    lua_pushboolean(L, platform_wait(seconds));
    return 1;
}

static int system_title(lua_State* L)
{
    platform_set_title(luaL_checkstring(L, 1));
    return 0;
}

static int system_window_mode(lua_State* L)
{
    static const char* const modes[] = {"normal", "maximized", "fullscreen", nullptr};
    platform_window_mode(luaL_checkoption(L, 1, "normal", modes));
    return 0;
}

static int system_chdir(lua_State* L)
{
    lua_pushboolean(L, chdir(luaL_checkstring(L, 1)) == 0);
    return 1;
}

static int system_mkdir(lua_State* L)
{
    lua_pushboolean(L, make_directory(luaL_checkstring(L, 1)));
    return 1;
}

static int system_time(lua_State* L)
{
    lua_pushnumber(L, platform_time());
    return 1;
}

static int system_utf_sym(lua_State* L)
{
    size_t n = 0;
    const char* text = utf8_lua_opt_text(L, 1, &n);
    if (!text || n == 0)
        return 0;
    const size_t span = utf8_span_forward(text, n, 0);
    lua_pushlstring(L, text, span);
    lua_pushnumber(L, (lua_Number)span);
    return 2;
}

static int system_readdir(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    std::vector<std::string> names;
    if (const int error = list_directory(path, &names)) {
        lua_pushnil(L);
        lua_pushstring(L, strerror(error));
        return 2;
    }
    lua_createtable(L, (int)names.size(), 0);
    for (size_t i = 0; i < names.size(); i++) {
        lua_pushlstring(L, names[i].data(), names[i].size());
        lua_rawseti(L, -2, (int)i + 1);
    }
    return 1;
}

static int system_sleep(lua_State* L)
{
    platform_sleep((float)luaL_checknumber(L, 1));
    return 0;
}

static int system_input(lua_State*)
{
    platform_start_input();
    return 0;
}

static int system_log(lua_State* L)
{
    puts(luaL_checkstring(L, 1));
    return 0;
}

static int system_speak(lua_State* L)
{
    platform_speak(luaL_checkstring(L, 1));
    return 0;
}

static int system_is_speak(lua_State* L)
{
    lua_pushboolean(L, platform_is_speaking());
    return 1;
}

// The text is handed on as a C string, so a zero byte would cut it short
// without a word: such a text is refused instead.
static int system_set_clipboard(lua_State* L)
{
    size_t n = 0;
    const char* text = luaL_checklstring(L, 1, &n);
    if (memchr(text, 0, n)) {
        lua_pushnil(L);
        lua_pushliteral(L, "the text holds a zero byte");
        return 2;
    }
    if (platform_set_clipboard(text) != 0) {
        lua_pushnil(L);
        lua_pushliteral(L, "the clipboard is not available");
        return 2;
    }
    lua_pushboolean(L, 1);
    return 1;
}

static int system_get_clipboard(lua_State* L)
{
    const std::string text = platform_clipboard();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

static const luaL_Reg system_functions[] = {
    {"poll", system_poll},
    {"wait", system_wait},
    {"title", system_title},
    {"window_mode", system_window_mode},
    {"chdir", system_chdir},
    {"mkdir", system_mkdir},
    {"time", system_time},
    {"utf_next", utf8_lua_next},
    {"utf_prev", utf8_lua_prev},
    {"utf_len", utf8_lua_len},
    {"utf_sym", system_utf_sym},
    {"readdir", system_readdir},
    {"sleep", system_sleep},
    {"input", system_input},
    {"log", system_log},
    {"speak", system_speak},
    {"is_speak", system_is_speak},
    {"set_clipboard", system_set_clipboard},
    {"get_clipboard", system_get_clipboard},
    {nullptr, nullptr},
};

int system_open(lua_State* L)
{
    lua_createtable(L, 0, 19);
    luaL_setfuncs(L, system_functions, 0);
    system_add_file_functions(L);
    return 1;
}
