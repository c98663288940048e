// The UTF-8 character rule shared by the host's system.utf_* functions and
// the engine's utf8_* built-ins.
//
// A character begins at any byte. A byte below 0x80 is a character on its
// own; a byte of 0x80 or above takes with it every continuation byte
// (0x80..0xBF) that directly follows. Nothing is validated: stray
// continuation bytes and over-long runs are measured by the same rule.
#pragma once

#include <cstddef>
#include <cstdint>

struct lua_State;

// Byte length of the character that begins at index k (0 <= k < n).
size_t utf8_span_forward(const char* text, size_t n, size_t k);
// Byte length of the character that ends at index k (0 <= k < n).
size_t utf8_span_backward(const char* text, size_t n, size_t k);
// Number of characters in the n bytes of text.
size_t utf8_count_chars(const char* text, size_t n);

// A 1-based Lua position as a 0-based index: position - 1 truncated toward
// zero. NaN and values outside the 32-bit range give INT32_MIN, so they
// behave as negative positions.
int32_t utf8_position_index(double position);

// Lua-facing forms, registered as they are by both families. Argument 1 is
// an optional text (nil or absent means no text; a number is taken as its
// text); the text ends at its first zero byte. Argument 2 is an optional
// position. None of them raises an error except for a text argument of
// another type.
int utf8_lua_next(lua_State* L);  // (text, position = 1) -> length or 0
int utf8_lua_prev(lua_State* L);  // (text, position = 0: the last byte) -> length or 0
int utf8_lua_len(lua_State* L);   // (text) -> number of characters
int utf8_lua_char(lua_State* L);  // (text, index = 1) -> character, or nothing

// Reads the optional text at idx as above; nullptr when there is none.
// *n receives the length up to the first zero byte.
const char* utf8_lua_opt_text(lua_State* L, int idx, size_t* n);
