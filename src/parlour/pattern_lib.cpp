// string.find, match, gmatch and gsub of the engine state, on the
// engine's own matcher (pattern.cpp): the same results and messages as
// LuaJIT's, but a search that backtracks without end stops with an error,
// and a long one stops when the call's time is up.
#include "parlour/engine_state.h"
#include "parlour/pattern.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cctype>

namespace {

bool still_in_time(void*)
{
    return budget_in_time();
}

void prepare(pattern_matcher& m, const char* subject, size_t size, const char* pattern,
    size_t pattern_size)
{
    m.subject = subject;
    m.subject_size = size;
    m.pattern = pattern;
    m.pattern_size = pattern_size;
    m.steps_left = pattern_step_budget(size);
    m.in_time = still_in_time;
}

// Called when pattern_match gave -1: raises the failure, if it was one.
void raise_failure(lua_State* L, const pattern_matcher& m)
{
    if (m.out_of_time)
        raise_budget_error(L);
    if (m.error)
        luaL_error(L, "%s", m.error);
}

// Capture i of the match from start to end; capture 0 of a pattern
// without captures is the whole match.
void push_capture(lua_State* L, const pattern_matcher& m, int i, size_t start, size_t end)
{
    if (i >= m.level) {
        if (i != 0)
            luaL_error(L, "invalid capture index");
        lua_pushlstring(L, m.subject + start, end - start);
        return;
    }
    const pattern_capture& c = m.capture[i];
    if (c.length == pattern_open)
        luaL_error(L, "unfinished capture");
    if (c.length == pattern_position)
        lua_pushinteger(L, lua_Integer(c.start + 1));
    else
        lua_pushlstring(L, m.subject + c.start, size_t(c.length));
}

// The captures, or the whole match when there are none and whole is set.
int push_captures(lua_State* L, const pattern_matcher& m, bool whole, size_t start, size_t end)
{
    const int count = m.level == 0 && whole ? 1 : m.level;
    luaL_checkstack(L, count, "too many captures");
    for (int i = 0; i < count; i++)
        push_capture(L, m, i, start, end);
    return count;
}

// LuaJIT's reading of init: 1-based, negative from the end, held inside
// the subject.
size_t start_offset(lua_State* L, int arg, size_t size)
{
    lua_Integer init = luaL_optinteger(L, arg, 1);
    init = init < 0 ? init + lua_Integer(size) : init - 1;
    if (init < 0)
        return 0;
    return size_t(init) > size ? size : size_t(init);
}

int find_or_match(lua_State* L, bool find)
{
    size_t size = 0, pattern_size = 0;
    const char* subject = luaL_checklstring(L, 1, &size);
    const char* pattern = luaL_checklstring(L, 2, &pattern_size);
    size_t start = start_offset(L, 3, size);
    if (find && (lua_toboolean(L, 4) || !pattern_has_specials(pattern, pattern_size))) {
        ptrdiff_t at = pattern_find_plain(subject, size, start, pattern, pattern_size);
        if (at < 0) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushinteger(L, lua_Integer(at + 1));
        lua_pushinteger(L, lua_Integer(size_t(at) + pattern_size));
        return 2;
    }
    pattern_matcher m;
    prepare(m, subject, size, pattern, pattern_size);
    const bool anchored = pattern[0] == '^';
    do {
        ptrdiff_t end = pattern_match(m, start, anchored ? 1 : 0);
        if (end >= 0) {
            if (!find)
                return push_captures(L, m, true, start, size_t(end));
            lua_pushinteger(L, lua_Integer(start + 1));
            lua_pushinteger(L, lua_Integer(end));
            return push_captures(L, m, false, 0, 0) + 2;
        }
        raise_failure(L, m);
    } while (start++ < size && !anchored);
    lua_pushnil(L);
    return 1;
}

int pattern_lib_find(lua_State* L)
{
    return find_or_match(L, true);
}

int pattern_lib_match(lua_State* L)
{
    return find_or_match(L, false);
}

// The iterator of gmatch; upvalues: subject, pattern, next offset. A
// pattern's '^' is an ordinary character here, as in Lua 5.1.
int gmatch_next(lua_State* L)
{
    size_t size = 0, pattern_size = 0;
    const char* subject = lua_tolstring(L, lua_upvalueindex(1), &size);
    const char* pattern = lua_tolstring(L, lua_upvalueindex(2), &pattern_size);
    pattern_matcher m;
    prepare(m, subject, size, pattern, pattern_size);
    for (size_t start = size_t(lua_tointeger(L, lua_upvalueindex(3))); start <= size; start++) {
        ptrdiff_t end = pattern_match(m, start, 0);
        if (end < 0) {
            raise_failure(L, m);
            continue;
        }
        // An empty match moves on by one, so the iteration ends.
        lua_pushinteger(L, end == ptrdiff_t(start) ? end + 1 : end);
        lua_replace(L, lua_upvalueindex(3));
        return push_captures(L, m, true, start, size_t(end));
    }
    return 0;
}

int pattern_lib_gmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, gmatch_next, 3);
    return 1;
}

// The replacement text of gsub for one match: %0 the match, %1 .. %9 the
// captures, '%' before anything else that character (a '%' at the very
// end adds a zero byte, as in LuaJIT).
void add_replacement_text(lua_State* L, luaL_Buffer& b, const pattern_matcher& m, size_t start,
    size_t end)
{
    size_t size = 0;
    const char* text = lua_tolstring(L, 3, &size);
    for (size_t i = 0; i < size; i++) {
        if (text[i] != '%') {
            luaL_addchar(&b, text[i]);
            continue;
        }
        const char c = ++i < size ? text[i] : '\0';
        if (!isdigit(static_cast<unsigned char>(c))) {
            luaL_addchar(&b, c);
        } else if (c == '0') {
            luaL_addlstring(&b, m.subject + start, end - start);
        } else {
            push_capture(L, m, c - '1', start, end);
            luaL_addvalue(&b);
        }
    }
}

// The replacement from a function or a table: false or nil keeps the
// match as it was.
void add_replacement_value(lua_State* L, luaL_Buffer& b, const pattern_matcher& m, size_t start,
    size_t end)
{
    if (lua_type(L, 3) == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        lua_call(L, push_captures(L, m, true, start, end), 1);
    } else {
        push_capture(L, m, 0, start, end);
        lua_gettable(L, 3);
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, m.subject + start, end - start);
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(&b);
}

int pattern_lib_gsub(lua_State* L)
{
    size_t size = 0, pattern_size = 0;
    const char* subject = luaL_checklstring(L, 1, &size);
    const char* pattern = luaL_checklstring(L, 2, &pattern_size);
    const int kind = lua_type(L, 3);
    const lua_Integer most = luaL_optinteger(L, 4, lua_Integer(size) + 1);
    luaL_argcheck(L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE,
        3, "string/function/table expected");
    const bool anchored = pattern[0] == '^';
    pattern_matcher m;
    prepare(m, subject, size, pattern, pattern_size);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    size_t at = 0;
    lua_Integer count = 0;
    while (count < most) {
        ptrdiff_t end = pattern_match(m, at, anchored ? 1 : 0);
        if (end < 0) {
            raise_failure(L, m);
        } else {
            count++;
            if (kind == LUA_TNUMBER || kind == LUA_TSTRING)
                add_replacement_text(L, b, m, at, size_t(end));
            else
                add_replacement_value(L, b, m, at, size_t(end));
        }
        if (end > ptrdiff_t(at))
            at = size_t(end);
        else if (at < size)
            luaL_addchar(&b, subject[at++]);
        else
            break;
        if (anchored)
            break;
    }
    luaL_addlstring(&b, subject + at, size - at);
    luaL_pushresult(&b);
    lua_pushinteger(L, count);
    return 2;
}

const luaL_Reg pattern_functions[] = {
    {"find", pattern_lib_find},
    {"match", pattern_lib_match},
    {"gmatch", pattern_lib_gmatch},
    {"gsub", pattern_lib_gsub},
    {nullptr, nullptr},
};

} // namespace

void install_patterns(lua_State* L)
{
    lua_getglobal(L, "string");
    if (lua_istable(L, -1))
        luaL_register(L, nullptr, pattern_functions);
    lua_pop(L, 1);
}
