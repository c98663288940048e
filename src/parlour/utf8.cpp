// The UTF-8 character rule and its Lua-facing forms.
#include "parlour/utf8.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <cstring>

namespace {

bool is_continuation(char c)
{
    const unsigned char b = static_cast<unsigned char>(c);
    return b >= 0x80 && b <= 0xBF;
}

bool is_ascii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// Reads argument idx as a position with the given 1-based default.
int32_t lua_position_index(lua_State* L, int idx, double fallback)
{
    return utf8_position_index(luaL_optnumber(L, idx, fallback));
}

} // namespace

size_t utf8_span_forward(const char* text, size_t n, size_t k)
{
    if (is_ascii(text[k]))
        return 1;
    size_t end = k + 1;
    while (end < n && is_continuation(text[end]))
        end++;
    return end - k;
}

size_t utf8_span_backward(const char* text, size_t n, size_t k)
{
    (void)n;
    if (k == 0 || !is_continuation(text[k]))
        return 1;
    size_t start = k;
    while (start > 0 && is_continuation(text[start]))
        start--;
    // start is the byte in front of the run, or 0 when the run reaches it;
    // a run that starts the text is counted whole.
    return k - start + 1;
}

size_t utf8_count_chars(const char* text, size_t n)
{
    size_t count = 0;
    for (size_t k = 0; k < n; k += utf8_span_forward(text, n, k))
        count++;
    return count;
}

int32_t utf8_position_index(double position)
{
    const double index = std::trunc(position - 1.0);
    if (!(index >= (double)INT32_MIN && index <= (double)INT32_MAX))
        return INT32_MIN;
    return (int32_t)index;
}

const char* utf8_lua_opt_text(lua_State* L, int idx, size_t* n)
{
    const char* text = luaL_optlstring(L, idx, nullptr, n);
    if (text)
        *n = strnlen(text, *n);
    else
        *n = 0;
    return text;
}

int utf8_lua_next(lua_State* L)
{
    size_t n = 0;
    const char* text = utf8_lua_opt_text(L, 1, &n);
    const int64_t k = lua_position_index(L, 2, 1);
    size_t span = 0;
    if (text && k >= 0 && (uint64_t)k < n)
        span = utf8_span_forward(text, n, (size_t)k);
    lua_pushnumber(L, (lua_Number)span);
    return 1;
}

int utf8_lua_prev(lua_State* L)
{
    size_t n = 0;
    const char* text = utf8_lua_opt_text(L, 1, &n);
    int64_t k = lua_position_index(L, 2, 0);
    // Negative positions count from the end, once: 0 is the last byte.
    if (k < 0)
        k += (int64_t)n;
    size_t span = 0;
    if (text && k >= 0 && (uint64_t)k < n)
        span = utf8_span_backward(text, n, (size_t)k);
    lua_pushnumber(L, (lua_Number)span);
    return 1;
}

int utf8_lua_len(lua_State* L)
{
    size_t n = 0;
    const char* text = utf8_lua_opt_text(L, 1, &n);
    lua_pushnumber(L, text ? (lua_Number)utf8_count_chars(text, n) : 0);
    return 1;
}

int utf8_lua_char(lua_State* L)
{
    size_t n = 0;
    const char* text = utf8_lua_opt_text(L, 1, &n);
    const int32_t m = lua_position_index(L, 2, 1);
    if (!text || m < 0)
        return 0;
    if (n == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    // Walk to character m, or stop at the last one.
    size_t start = 0;
    size_t span = utf8_span_forward(text, n, 0);
    for (int32_t i = 0; i < m && start + span < n; i++) {
        start += span;
        span = utf8_span_forward(text, n, start);
    }
    lua_pushlstring(L, text + start, span);
    return 1;
}
