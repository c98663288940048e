// Lua methods for drawing on canvases. Each reads its arguments first (so
// a bad colour table raises its error even when argument 1 is not a
// canvas), then finds the canvas and calls one drawing function.
#include "gfx/draw_circles.h"
#include "gfx/draw_copy.h"
#include "gfx/draw_fill.h"
#include "gfx/draw_lines.h"
#include "gfx/gfx_binding.h"

#include <cfloat>
#include <cmath>

namespace {

// The rectangle arguments of fill, told apart by whether argument 2 is a
// number: p:fill([colour]) or p:fill(x, y, w, h [, colour]).
struct rect_args {
    int x = 0, y = 0, w = 0, h = 0;
    rgba c;
};

rect_args read_rect(lua_State* L)
{
    rect_args a;
    if (lua_isnumber(L, 2)) {
        a.x = opt_i32(L, 2, 0), a.y = opt_i32(L, 3, 0);
        a.w = opt_i32(L, 4, 0), a.h = opt_i32(L, 5, 0);
        a.c = read_colour(L, 6);
    } else {
        a.c = read_colour(L, 2);
    }
    return a;
}

using line_fn = void (*)(image_view, int, int, int, int, rgba);
using circle_fn = void (*)(image_view, int, int, int, rgba);

int draw_with_line(lua_State* L, line_fn draw)
{
    const int x0 = opt_i32(L, 2, 0), y0 = opt_i32(L, 3, 0);
    const int x1 = opt_i32(L, 4, 0), y1 = opt_i32(L, 5, 0);
    const rgba c = read_colour(L, 6);
    image_view img;
    if (to_image_view(L, 1, &img))
        draw(img, x0, y0, x1, y1, c);
    return 0;
}

int draw_with_circle(lua_State* L, circle_fn draw)
{
    const int xm = opt_i32(L, 2, 0), ym = opt_i32(L, 3, 0), r = opt_i32(L, 4, 0);
    const rgba c = read_colour(L, 5);
    image_view img;
    if (to_image_view(L, 1, &img))
        draw(img, xm, ym, r, c);
    return 0;
}

// p:copy(dst [, dx, dy]) when argument 2 is a userdata, otherwise
// p:copy(sx, sy, sw, sh, dst [, dx, dy]); the same for blend.
int transfer(lua_State* L, blit_mode mode)
{
    int sx = 0, sy = 0, sw = 0, sh = 0, dst_index = 2, dx, dy;
    if (lua_isuserdata(L, 2)) {
        dx = opt_i32(L, 3, 0), dy = opt_i32(L, 4, 0);
    } else {
        sx = opt_i32(L, 2, 0), sy = opt_i32(L, 3, 0);
        sw = opt_i32(L, 4, 0), sh = opt_i32(L, 5, 0);
        dst_index = 6;
        dx = opt_i32(L, 7, 0), dy = opt_i32(L, 8, 0);
    }
    image_view src, dst;
    if (to_image_view(L, 1, &src) && to_image_view(L, dst_index, &dst))
        blit(src, sx, sy, sw, sh, dst, dx, dy, mode);
    return 0;
}

// A Lua number as a single-precision float; beyond the float range it
// becomes an infinity rather than an undefined conversion.
float to_float(lua_Number n)
{
    if (n > FLT_MAX)
        return INFINITY;
    if (n < -FLT_MAX)
        return -INFINITY;
    return (float)n;
}

// LuaJIT refuses larger userdata; a polygon needing more scratch room than
// this is not drawn.
constexpr size_t max_scratch = 0x7fff0000;

} // namespace

int pixels_fill(lua_State* L)
{
    const rect_args a = read_rect(L);
    image_view img;
    if (to_image_view(L, 1, &img))
        fill_rect(img, a.x, a.y, a.w, a.h, a.c);
    return 0;
}

int pixels_copy(lua_State* L) { return transfer(L, blit_mode::copy); }
int pixels_blend(lua_State* L) { return transfer(L, blit_mode::blend); }
int pixels_line(lua_State* L) { return draw_with_line(L, draw_line); }
int pixels_lineAA(lua_State* L) { return draw_with_line(L, draw_line_aa); }
int pixels_circle(lua_State* L) { return draw_with_circle(L, draw_circle); }
int pixels_circleAA(lua_State* L) { return draw_with_circle(L, draw_circle_aa); }
int pixels_fill_circle(lua_State* L) { return draw_with_circle(L, fill_circle); }

int pixels_fill_triangle(lua_State* L)
{
    int v[6];
    for (int i = 0; i < 6; i++)
        v[i] = opt_i32(L, 2 + i, 0);
    const rgba c = read_colour(L, 8);
    image_view img;
    if (to_image_view(L, 1, &img))
        fill_triangle(img, v[0], v[1], v[2], v[3], v[4], v[5], c);
    return 0;
}

int pixels_fill_poly(lua_State* L)
{
    const rgba c = read_colour(L, 3);
    if (!to_pixels(L, 1))
        return 0;
    luaL_checktype(L, 2, LUA_TTABLE);
    const size_t len = lua_objlen(L, 2);
    if (len <= 5)
        return 0;
    const size_t n = len / 2;
    if (n > max_scratch / (sizeof(poly_point) + sizeof(int32_t)))
        return 0;
    // The scratch block is a userdata, so an error raised by an __index
    // metamethod while the points are read cannot leak it.
    auto* points = static_cast<poly_point*>(lua_newuserdata(L, n * (sizeof(poly_point) + sizeof(int32_t))));
    auto* crossings = reinterpret_cast<int32_t*>(points + n);
    for (size_t k = 0; k < n; k++) {
        lua_pushnumber(L, (lua_Number)(2 * k + 1));
        lua_gettable(L, 2);
        lua_pushnumber(L, (lua_Number)(2 * k + 2));
        lua_gettable(L, 2);
        points[k].x = number_to_i32(lua_tonumber(L, -2));
        points[k].y = number_to_i32(lua_tonumber(L, -1));
        lua_pop(L, 2);
    }
    // Found again after the reads: a metamethod may have run anything,
    // including whatever releases a window canvas's buffer.
    image_view img;
    if (to_image_view(L, 1, &img))
        fill_poly(img, points, (int64_t)n, crossings, c);
    lua_pop(L, 1);
    return 0;
}

int pixels_scale(lua_State* L)
{
    const float xs = to_float(luaL_optnumber(L, 2, 0)), ys = to_float(luaL_optnumber(L, 3, 0));
    image_view src;
    int w, h;
    if (!to_image_view(L, 1, &src) || !scaled_size(src.width, src.height, xs, ys, &w, &h))
        return 0;
    // Resampled straight into the new canvas's own storage: no temporary
    // image to copy, and none left behind if making the canvas raises a
    // memory error.
    pixels_record* p = push_new_pixels(L, w, h, false); // the resampler writes every byte
    if (!p)
        return 0;
    if (scale_into(src, image_view{p->data, w, h}) != 0) {
        lua_pop(L, 1);
        return 0;
    }
    return 1;
}
