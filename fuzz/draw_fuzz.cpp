// Every drawing method of the pixels object with extreme numbers: huge,
// negative, fractional and non-finite coordinates, sizes and radii, odd
// colour tables, polygons of any shape, copies and blends between two
// canvases and onto themselves. The canvases are pixels records whose
// storage is a heap block of exactly width x height x 4 bytes, outside the
// Lua heap, so AddressSanitizer reports a write or read one byte past a
// canvas (LuaJIT's own allocator would hide it). The methods are called
// through Lua, as the front end calls them.
#include "fuzz_support.h"
#include "gfx/gfx_binding.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <lualib.h>
}

namespace {

const char* const target = "draw_fuzz";

// The methods, with how many numbers each takes before its colour (-1: a
// polygon table; -2: a copy or blend, which takes a canvas).
struct method {
    const char* name;
    int numbers;
};
const method methods[] = {
    {"fill", 4}, {"clear", 4}, {"pixel", 2}, {"val", 2}, {"line", 4}, {"lineAA", 4},
    {"fill_triangle", 6}, {"circle", 3}, {"circleAA", 3}, {"fill_circle", 3}, {"fill_poly", -1},
    {"copy", -2}, {"blend", -2}, {"scale", 2},
};

struct reader {
    const uint8_t* data;
    size_t size, at;
    uint8_t next() { return at < size ? data[at++] : 0; }
};

// Numbers that break naive coordinate arithmetic, and small ones near the
// canvas edges.
double number(reader& in, int w, int h)
{
    const uint8_t b = in.next();
    static const double odd[] = {0, 1, -1, 2147483647.0, -2147483648.0, 2147483648.0, -2147483649.0,
        1e300, -1e300, INFINITY, -INFINITY, NAN, 0.5, -0.5, 1e9, -1e9, 46341, -46341, 65536, 32768};
    if (b < 20)
        return odd[b];
    if (b < 24)
        return b == 20 ? w : b == 21 ? h : b == 22 ? w - 1 : h + 1;
    return double(int(b) - 140); // -116 .. 115
}

// Scale factors stay small enough that the new canvas is at most some
// megabytes; the size checks themselves are covered by the other numbers.
double factor(reader& in)
{
    static const double factors[] = {0, -1, 0.5, 1, 2, 3.7, NAN, INFINITY, 1e9, 0.01, 0.33, 40};
    return factors[in.next() % 12];
}

void push_colour(lua_State* L, reader& in)
{
    const uint8_t kind = in.next() % 4;
    if (kind == 0)
        return lua_pushnil(L);
    lua_createtable(L, 4, 0);
    for (int i = 1; i <= (kind == 3 ? 3 : 4); i++) {
        lua_pushnumber(L, kind == 2 ? number(in, 1, 1) : in.next());
        lua_rawseti(L, -2, i);
    }
}

// A canvas record whose storage is its own heap block.
uint8_t* push_canvas(lua_State* L, int w, int h)
{
    auto* p = static_cast<pixels_record*>(lua_newuserdata(L, sizeof(pixels_record)));
    auto* storage = static_cast<uint8_t*>(malloc(size_t(w) * size_t(h) * 4));
    for (size_t i = 0; i < size_t(w) * size_t(h) * 4; i++)
        storage[i] = uint8_t(i * 31);
    *p = pixels_record{pixels_tag, int64_t(w) * h * 4, w, h, storage, 0};
    luaL_getmetatable(L, "pixels metatable");
    lua_setmetatable(L, -2);
    return storage;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lua_State* L = [] {
        lua_State* state = luaL_newstate();
        luaL_openlibs(state);
        gfx_open(state);
        lua_setglobal(state, "gfx");
        return state;
    }();
    reader in{data, size, 0};
    const int w = 1 + in.next() % 48, h = 1 + in.next() % 48;
    const int sw = 1 + in.next() % 48, sh = 1 + in.next() % 48;
    uint8_t* canvas = push_canvas(L, w, h);   // index 1
    uint8_t* source = push_canvas(L, sw, sh); // index 2

    for (int step = 0; step < 16 && in.at < in.size; step++) {
        const method& m = methods[in.next() % (sizeof methods / sizeof methods[0])];
        const int base = lua_gettop(L);
        const bool on_source = in.next() & 1;
        lua_getfield(L, on_source ? 2 : 1, m.name);
        lua_pushvalue(L, on_source ? 2 : 1);
        if (m.numbers == -1) {
            const int points = in.next() % 12;
            lua_createtable(L, points * 2, 0);
            for (int i = 1; i <= points * 2; i++) {
                lua_pushnumber(L, number(in, w, h));
                lua_rawseti(L, -2, i);
            }
            push_colour(L, in);
        } else if (m.numbers == -2) {
            // copy/blend: (dst), (dst, x, y), or (sx, sy, sw, sh, dst, x, y).
            const uint8_t form = in.next() % 3;
            const int destination = in.next() & 1 ? 1 : 2;
            if (form == 2)
                for (int i = 0; i < 4; i++)
                    lua_pushnumber(L, number(in, w, h));
            lua_pushvalue(L, destination);
            if (form != 0)
                for (int i = 0; i < 2; i++)
                    lua_pushnumber(L, number(in, w, h));
        } else if (strcmp(m.name, "scale") == 0) {
            lua_pushnumber(L, factor(in));
            lua_pushnumber(L, factor(in));
        } else {
            for (int i = 0; i < m.numbers; i++)
                lua_pushnumber(L, number(in, w, h));
            push_colour(L, in);
        }
        if (lua_pcall(L, lua_gettop(L) - base - 1, LUA_MULTRET, 0) != 0) {
            // Only a colour table may raise (a missing number in it).
            if (!strstr(lua_tostring(L, -1), "number expected"))
                fuzz_fail(target, lua_tostring(L, -1));
        }
        lua_settop(L, base);
    }
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    free(canvas);
    free(source);
    return 0;
}
