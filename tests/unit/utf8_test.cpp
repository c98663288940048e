// The UTF-8 character rule through its Lua-facing forms (argument handling
// included), and the plain functions over a byte count.
#include "parlour/utf8.h"

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

using namespace std::string_literals;

namespace {

// One call to a Lua-facing UTF-8 function. `text` and `position` are its optional arguments, and
// `want` is the result in the same encoding that `call` produces.
struct lua_case {
    const char* name;
    lua_CFunction fn;
    std::optional<std::string> text; // nullopt: nil, or absent when no position follows
    std::optional<double> position;  // nullopt: absent
    std::string want;                // "n:<number>", "s:<string>" or "none"
};

// Calls fn with the case's arguments; the result as "n:..", "s:.." or "none".
std::string call(lua_State* L, const lua_case& c)
{
    // The same state serves every case. Emptying the stack first keeps an earlier case's result
    // from counting as a result of this call.
    lua_settop(L, 0);
    lua_pushcfunction(L, c.fn);
    int args = 0;
    // The text slot is filled whenever a position follows, with nil standing in for absent text,
    // so the position is always argument 2. For example, {"nil text", next, none, 1} pushes nil
    // and 1 as two arguments.
    if (c.text || c.position) {
        if (c.text)
            lua_pushlstring(L, c.text->data(), c.text->size());
        else
            lua_pushnil(L);
        args = 1;
    }
    if (c.position) {
        lua_pushnumber(L, *c.position);
        args = 2;
    }
    // LUA_MULTRET keeps every result, so the checks below can tell no result from several.
    lua_call(L, args, LUA_MULTRET);
    if (lua_gettop(L) == 0)
        return "none";
    if (lua_gettop(L) > 1)
        return "more than one result";
    // %g prints whole numbers without a fraction, so a result of 2 becomes "n:2".
    if (lua_type(L, 1) == LUA_TNUMBER) {
        char number[32];
        snprintf(number, sizeof number, "n:%g", lua_tonumber(L, 1));
        return number;
    }
    size_t n = 0;
    // Reading with a length keeps any zero bytes inside the result. A result that is neither
    // string nor number gives null here and is reported as "not a string".
    const char* s = lua_tolstring(L, 1, &n);
    return s ? "s:" + std::string(s, n) : "not a string";
}

// Position 0.5 minus 1 truncates to 0, the first byte, so "lead byte" and the 0.5 case both give
// 2. The zero-byte cases push all five bytes of "ab\0cd", yet len counts 2, so these forms stop at
// the first zero byte.
TEST(utf8, LuaFormsFollowTheCharacterRule)
{
    const auto next = utf8_lua_next, prev = utf8_lua_prev, len = utf8_lua_len, chr = utf8_lua_char;
    const std::nullopt_t none = std::nullopt;
    const std::string e_acute = "\xC3\xA9", hello = "h\xC3\xA9llo", euro = "A\xE2\x82\xAC" "B";
    const std::string stray = "\x80\x80\x80", six = "\xF8\x80\x81\x82\x83\x84";
    const lua_case cases[] = {
        {"lead byte", next, e_acute, 1, "n:2"},
        {"lone continuation at the end", next, e_acute, 2, "n:1"},
        {"past the end", next, e_acute, 3, "n:0"},
        {"position 0", next, "abc", 0, "n:0"},
        {"position at the length + 1", next, "abc", 4, "n:0"},
        {"default position 1", next, hello, none, "n:1"},
        {"continuation then a single byte", next, hello, 3, "n:1"},
        {"in the middle", next, hello, 2, "n:2"},
        {"stray continuations", next, stray, 1, "n:3"},
        {"six-byte run", next, six, 1, "n:6"},
        {"position truncated after subtracting 1", next, e_acute, 0.5, "n:2"},
        {"fraction", next, e_acute, 1.9, "n:2"},
        {"beyond 32 bits", next, "abc", 1e10, "n:0"},
        {"far negative", next, "abc", -1e10, "n:0"},
        {"NaN", next, "abc", NAN, "n:0"},
        {"nil text", next, none, 1, "n:0"},
        {"no arguments", next, none, none, "n:0"},
        {"zero byte ends the text", next, "ab\0cd"s, 4, "n:0"},

        {"ends at a continuation", prev, e_acute, 2, "n:2"},
        {"lead byte alone", prev, e_acute, 1, "n:1"},
        {"position 0 is the last byte", prev, e_acute, 0, "n:2"},
        {"default is the last byte", prev, e_acute, none, "n:2"},
        {"in the middle", prev, hello, 3, "n:2"},
        {"-1 is the byte before the last", prev, "h\xC3\xA9", -1, "n:1"},
        {"-1 of ABC", prev, "ABC", -1, "n:1"},
        {"counted from the end once only", prev, "ABC", -3, "n:0"},
        {"past the end", prev, "abc", 10, "n:0"},
        {"run reaching the start", prev, stray, 3, "n:3"},
        {"six-byte run", prev, six, 6, "n:6"},
        {"the byte in front of a run counts whatever it is", prev, "a\x80", 2, "n:2"},
        {"beyond 32 bits", prev, "abc", 2147483649.0, "n:0"},
        {"nil text", prev, none, none, "n:0"},
        {"zero byte ends the text", prev, "ab\0cd"s, 0, "n:1"},

        {"two-byte characters", len, hello, none, "n:5"},
        {"stray continuations are one", len, stray, none, "n:1"},
        {"mixed widths", len, euro, none, "n:3"},
        {"six-byte run", len, six + "x", none, "n:2"},
        {"empty", len, ""s, none, "n:0"},
        {"nil", len, none, none, "n:0"},
        {"zero byte ends the text", len, "ab\0cd"s, none, "n:2"},

        {"default index 1", chr, euro, none, "s:A"},
        {"index 2", chr, euro, 2, "s:\xE2\x82\xAC"},
        {"index 3", chr, euro, 3, "s:B"},
        {"past the end gives the last", chr, euro, 9, "s:B"},
        {"index 0", chr, euro, 0, "none"},
        {"beyond 32 bits", chr, euro, 1e12, "none"},
        {"empty text", chr, ""s, 1, "s:"},
        {"nil", chr, none, none, "none"},
    };
    // A bare state is enough: the functions are pushed directly and no library is opened.
    lua_State* L = luaL_newstate();
    for (const lua_case& c : cases)
        EXPECT_EQ(call(L, c), c.want) << c.name;
    lua_close(L);
}

// A table in the text slot must raise Lua's argument error in each of the four forms.
TEST(utf8, WrongTextTypeRaisesTheArgumentError)
{
    lua_State* L = luaL_newstate();
    for (lua_CFunction fn : {utf8_lua_next, utf8_lua_prev, utf8_lua_len, utf8_lua_char}) {
        lua_pushcfunction(L, fn);
        lua_newtable(L);
        // The protected call catches the error and leaves its message on top of the stack.
        ASSERT_NE(lua_pcall(L, 1, 0, 0), 0);
        EXPECT_NE(std::string(lua_tostring(L, -1)).find("string expected"), std::string::npos);
        // Popping the message leaves the stack empty for the next function.
        lua_pop(L, 1);
    }
    lua_close(L);
}

// The plain functions measure exactly the bytes they are given.
TEST(utf8, PlainFunctionsUseTheGivenLength)
{
    // The array holds C3 A9 00 C3 A9 and a terminator. Passing 5 counts the zero byte as a
    // character of its own: é, zero, é gives 3, unlike the Lua forms.
    const char text[] = "\xC3\xA9\0\xC3\xA9";
    EXPECT_EQ(utf8_count_chars(text, 5), 3u);
    // A length of 1 cuts é after its lead byte, so the span from 0 is that single byte.
    EXPECT_EQ(utf8_span_forward(text, 1, 0), 1u) << "the end cuts the character";
    // Ending at the continuation at index 4, the span reaches back to its lead byte at 3, giving
    // 2. Ending at index 2, the zero byte stands alone and gives 1.
    EXPECT_EQ(utf8_span_backward(text, 5, 4), 2u);
    EXPECT_EQ(utf8_span_backward(text, 5, 2), 1u);
    EXPECT_EQ(utf8_count_chars(text, 0), 0u);
}

} // namespace
