// The UTF-8 helpers against a plain model of the character rule: the byte
// spans at every index, the character count, and the Lua-facing functions
// at positions taken from the input (including fractions, huge and
// negative ones). The text lies in a heap block of exactly its length, so
// a read one byte past it is an overrun. The font decoder is run over the
// same bytes: it must stop at the terminator.
#include "fuzz_support.h"
#include "gfx/font.h"
#include "parlour/utf8.h"

#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

const char* const target = "utf8_fuzz";

bool continuation(uint8_t b)
{
    return b >= 0x80 && b <= 0xBF;
}

// The characters as (start, length): a byte below 0x80 alone, any other
// byte with the continuation bytes right after it.
std::vector<std::pair<size_t, size_t>> model_chars(const uint8_t* t, size_t n)
{
    std::vector<std::pair<size_t, size_t>> chars;
    for (size_t k = 0; k < n;) {
        size_t len = 1;
        if (t[k] >= 0x80)
            while (k + len < n && continuation(t[k + len]))
                len++;
        chars.push_back({k, len});
        k += len;
    }
    return chars;
}

size_t model_forward(const uint8_t* t, size_t n, size_t k)
{
    size_t len = 1;
    if (t[k] >= 0x80)
        while (k + len < n && continuation(t[k + len]))
            len++;
    return len;
}

size_t model_backward(const uint8_t* t, size_t k)
{
    if (k == 0 || !continuation(t[k]))
        return 1;
    size_t start = k;
    while (start > 0 && continuation(t[start]))
        start--;
    return k - start + 1;
}

// A position for the Lua functions: small ones mostly, and the odd cases.
double position_from(uint8_t b)
{
    static const double odd[] = {NAN, INFINITY, -INFINITY, 4294967297.0, -4294967297.0, 2147483648.0, 1.5, -0.5};
    return b < 0xF8 ? double(int(b) - 0x40) : odd[b - 0xF8];
}

int64_t model_index(double position)
{
    const double index = std::trunc(position - 1.0);
    if (!(index >= -2147483648.0 && index <= 2147483647.0))
        return INT32_MIN;
    return int64_t(index);
}

double call_number(lua_State* L, const char* name, const uint8_t* text, size_t n, double position)
{
    lua_getglobal(L, name);
    lua_pushlstring(L, reinterpret_cast<const char*>(text), n);
    lua_pushnumber(L, position);
    if (lua_pcall(L, 2, 1, 0) != 0 || !lua_isnumber(L, -1))
        fuzz_fail(target, name);
    const double result = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return result;
}

void check_lua(lua_State* L, const uint8_t* text, size_t n, double position)
{
    // The Lua functions read up to the first zero byte.
    const size_t length = strnlen(reinterpret_cast<const char*>(text), n);
    const int64_t k = model_index(position);
    const double next = k >= 0 && uint64_t(k) < length ? double(model_forward(text, length, size_t(k))) : 0;
    if (call_number(L, "utf8_next", text, n, position) != next)
        fuzz_fail(target, "utf8_next differs from the model");
    int64_t back = k < 0 ? k + int64_t(length) : k;
    const double prev = back >= 0 && uint64_t(back) < length ? double(model_backward(text, size_t(back))) : 0;
    if (call_number(L, "utf8_prev", text, n, position) != prev)
        fuzz_fail(target, "utf8_prev differs from the model");

    const auto chars = model_chars(text, length);
    lua_getglobal(L, "utf8_char");
    lua_pushlstring(L, reinterpret_cast<const char*>(text), n);
    lua_pushnumber(L, position);
    if (lua_pcall(L, 2, LUA_MULTRET, 0) != 0)
        fuzz_fail(target, "utf8_char raised");
    const int64_t m = model_index(position);
    if (m < 0) {
        if (lua_gettop(L) != 0)
            fuzz_fail(target, "utf8_char gave a value for a position before the text");
    } else {
        std::string want;
        if (!chars.empty()) {
            const auto& c = chars[size_t(std::min<int64_t>(m, int64_t(chars.size()) - 1))];
            want.assign(reinterpret_cast<const char*>(text) + c.first, c.second);
        }
        size_t got_length = 0;
        const char* got = lua_tolstring(L, 1, &got_length);
        if (lua_gettop(L) != 1 || !got || std::string(got, got_length) != want)
            fuzz_fail(target, "utf8_char differs from the model");
    }
    lua_settop(L, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lua_State* L = [] {
        lua_State* state = luaL_newstate();
        lua_register(state, "utf8_next", utf8_lua_next);
        lua_register(state, "utf8_prev", utf8_lua_prev);
        lua_register(state, "utf8_char", utf8_lua_char);
        lua_register(state, "utf8_len", utf8_lua_len);
        return state;
    }();
    if (size < 1)
        return 0;
    const double position = position_from(data[0]);
    const size_t n = size - 1;
    // Exactly n bytes, no terminator: the plain helpers take a length.
    auto* text = static_cast<uint8_t*>(malloc(n ? n : 1));
    memcpy(text, data + 1, n);

    const auto chars = model_chars(text, n);
    if (utf8_count_chars(reinterpret_cast<const char*>(text), n) != chars.size())
        fuzz_fail(target, "utf8_count_chars differs from the model");
    for (size_t k = 0; k < n; k++) {
        if (utf8_span_forward(reinterpret_cast<const char*>(text), n, k) != model_forward(text, n, k))
            fuzz_fail(target, "utf8_span_forward differs from the model");
        if (utf8_span_backward(reinterpret_cast<const char*>(text), n, k) != model_backward(text, k))
            fuzz_fail(target, "utf8_span_backward differs from the model");
    }
    check_lua(L, text, n, position);

    // The font decoder over the text up to its first zero byte, with only
    // that terminator behind it.
    const size_t length = strnlen(reinterpret_cast<const char*>(text), n);
    auto* c_text = static_cast<char*>(malloc(length + 1));
    memcpy(c_text, text, length);
    c_text[length] = 0;
    size_t steps = 0;
    for (const char* s = c_text; *s; steps++) {
        uint32_t code_point = 0;
        s = decode_code_point(s, &code_point);
    }
    if (steps > length)
        fuzz_fail(target, "the font decoder read a code point per byte and more");
    free(c_text);
    free(text);
    return 0;
}
