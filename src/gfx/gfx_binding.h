// Shared pieces of the gfx Lua binding: the userdata records, their type
// tags and the argument readers. No pixel arithmetic lives here.
#pragma once

#include "gfx/pixels.h"

#include <cstdint>

extern "C" {
#include <lua.h>
#include <lauxlib.h>
}

constexpr uint32_t pixels_tag = 6528;
constexpr uint32_t font_tag = 6520;

// The memory behind a pixels userdata. The storage of an ordinary canvas
// follows the record in the same userdata; a window canvas borrows the
// window buffer instead and remembers the buffer generation it was made
// in (0 for ordinary canvases).
struct pixels_record {
    uint32_t tag;
    int64_t byte_length;
    int32_t width;
    int32_t height;
    uint8_t* data;
    uint64_t window_generation;
};

// A Lua number as a 32-bit integer: truncated toward zero, saturated at
// the 32-bit limits, NaN as 0.
int32_t number_to_i32(lua_Number n);
int32_t opt_i32(lua_State* L, int idx, int32_t def);
int32_t check_i32(lua_State* L, int idx);

// The colour argument: opaque black unless it is a table {r, g, b [, a]}.
rgba read_colour(lua_State* L, int idx);

// The canvas at idx, or nullptr when it is not a pixels userdata.
pixels_record* to_pixels(lua_State* L, int idx);

// Fills *img from the canvas at idx. False when idx is not a canvas, or is
// a window canvas whose buffer has been released since it was made.
bool to_image_view(lua_State* L, int idx, image_view* img);

// A new zeroed canvas of w x h pushed on the stack, or nullptr (nothing
// pushed) when the size is not positive or too large. A caller that
// writes every byte itself asks for it unzeroed.
pixels_record* push_new_pixels(lua_State* L, int w, int h, bool zeroed = true);

// Opens the module: metatables and module table.
int gfx_open(lua_State* L);

// The PNG writer (png_binding.cpp).
int pixels_png(lua_State* L);
int gfx_png(lua_State* L);

// Methods implemented in the drawing and font units.
int pixels_fill(lua_State* L);
int pixels_copy(lua_State* L);
int pixels_blend(lua_State* L);
int pixels_line(lua_State* L);
int pixels_lineAA(lua_State* L);
int pixels_fill_triangle(lua_State* L);
int pixels_circle(lua_State* L);
int pixels_circleAA(lua_State* L);
int pixels_fill_circle(lua_State* L);
int pixels_fill_poly(lua_State* L);
int pixels_scale(lua_State* L);
int gfx_font(lua_State* L);
int font_gc(lua_State* L);
int font_size(lua_State* L);
int font_text(lua_State* L);
int font_draw_text(lua_State* L);
