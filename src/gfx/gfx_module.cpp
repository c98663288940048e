// The gfx Lua module: canvases (pixels userdata), the window canvas,
// images from files, and the methods val, pixel, size and clear. The
// drawing methods and fonts have binding units of their own.
#include "gfx/gfx_binding.h"
#include "common/saturate.h"
#include "gfx/image_decode.h"
#include "platform/platform.h"

#include <cmath>
#include <climits>
#include <cstring>

namespace {

// LuaJIT refuses larger userdata with an error; refusing here keeps the
// rule "too large gives no value".
constexpr int64_t max_userdata = 0x7fffff00;
constexpr size_t pixel_alignment = 64;

const char* const pixels_metatable = "pixels metatable";
const char* const font_metatable = "font metatable";

} // namespace

int32_t number_to_i32(lua_Number n)
{
    return saturate_i32(n);
}

int32_t opt_i32(lua_State* L, int idx, int32_t def)
{
    return number_to_i32(luaL_optnumber(L, idx, def));
}

int32_t check_i32(lua_State* L, int idx)
{
    return number_to_i32(luaL_checknumber(L, idx));
}

rgba read_colour(lua_State* L, int idx)
{
    if (!lua_istable(L, idx))
        return rgba{0, 0, 0, 255};
    if (idx < 0 && idx > LUA_REGISTRYINDEX)
        idx = lua_gettop(L) + idx + 1;
    for (int i = 1; i <= 4; i++)
        lua_rawgeti(L, idx, i);
    // Only the low 8 bits count: 256 gives 0, -1 gives 255.
    rgba c;
    c.r = (uint8_t)number_to_i32(luaL_checknumber(L, -4));
    c.g = (uint8_t)number_to_i32(luaL_checknumber(L, -3));
    c.b = (uint8_t)number_to_i32(luaL_checknumber(L, -2));
    c.a = (uint8_t)number_to_i32(luaL_optnumber(L, -1, 255));
    lua_pop(L, 4);
    return c;
}

pixels_record* to_pixels(lua_State* L, int idx)
{
    // Only full userdata large enough for the record are read; the tag
    // then tells a canvas from a font or another library's object.
    if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) < sizeof(pixels_record))
        return nullptr;
    auto* p = static_cast<pixels_record*>(lua_touserdata(L, idx));
    if (p->tag != pixels_tag)
        return nullptr;
    return p;
}

bool to_image_view(lua_State* L, int idx, image_view* img)
{
    pixels_record* p = to_pixels(L, idx);
    if (!p)
        return false;
    if (p->window_generation != 0 && p->window_generation != platform_buffer_generation())
        return false; // a window canvas whose buffer was released
    *img = image_view{p->data, p->width, p->height};
    return true;
}

pixels_record* push_new_pixels(lua_State* L, int w, int h, bool zeroed)
{
    const int64_t bytes = canvas_bytes(w, h);
    if (bytes < 0 || bytes + (int64_t)(sizeof(pixels_record) + pixel_alignment) > max_userdata)
        return nullptr;
    auto* p = static_cast<pixels_record*>(lua_newuserdata(L, sizeof(pixels_record) + pixel_alignment + bytes));
    memset(p, 0, sizeof(pixels_record));
    // The pixels start at the first cache-line boundary after the record:
    // whole-row copies and vector loops run at full speed only on
    // aligned rows, and where the allocator put the block must not matter.
    const uintptr_t after = reinterpret_cast<uintptr_t>(p + 1);
    p->data = reinterpret_cast<uint8_t*>((after + pixel_alignment - 1) & ~(uintptr_t)(pixel_alignment - 1));
    if (zeroed)
        memset(p->data, 0, (size_t)bytes);
    p->tag = pixels_tag;
    p->byte_length = bytes;
    p->width = w;
    p->height = h;
    luaL_getmetatable(L, pixels_metatable);
    lua_setmetatable(L, -2);
    return p;
}

// Pushes the pixels of a decoded image (and frees it); 0 when there is
// none (see decode_image_file for what is refused).
static int push_decoded(lua_State* L, bool decoded, decoded_image* image)
{
    if (!decoded)
        return 0;
    pixels_record* p = push_new_pixels(L, image->width, image->height);
    if (p)
        convert_samples(image->samples, image->channels, (size_t)image->width * (size_t)image->height, p->data);
    free_decoded(image);
    return p ? 1 : 0;
}

// gfx.decode(bytes): the picture in the bytes of an image file (an entry of
// a game's archive), with the same refusals as gfx.new of a file.
static int gfx_decode(lua_State* L)
{
    size_t length = 0;
    const char* bytes = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    if (!bytes)
        return 0;
    decoded_image image;
    return push_decoded(L, decode_image_memory(reinterpret_cast<const uint8_t*>(bytes), length, &image), &image);
}

static int gfx_new(lua_State* L)
{
    if (lua_isnumber(L, 1)) {
        const int w = opt_i32(L, 1, -1), h = opt_i32(L, 2, -1);
        if (w <= 0 || h <= 0)
            return 0;
        return push_new_pixels(L, w, h) ? 1 : 0;
    }
    const char* path = luaL_optlstring(L, 1, nullptr, nullptr);
    if (!path)
        return 0;
    decoded_image image;
    return push_decoded(L, decode_image_file(path, &image), &image);
}

static int gfx_win(lua_State* L)
{
    int w = 0, h = 0;
    uint8_t* data = platform_window_buffer(&w, &h);
    if (!data || w <= 0 || h <= 0)
        return 0;
    auto* p = static_cast<pixels_record*>(lua_newuserdata(L, sizeof(pixels_record)));
    p->tag = pixels_tag;
    p->byte_length = (int64_t)w * h * 4;
    p->width = w;
    p->height = h;
    p->data = data;
    p->window_generation = platform_buffer_generation();
    luaL_getmetatable(L, pixels_metatable);
    lua_setmetatable(L, -2);
    return 1;
}

static int gfx_icon(lua_State* L)
{
    image_view img;
    if (to_image_view(L, 1, &img))
        platform_set_icon(img.data, img.width, img.height);
    return 0;
}

static int gfx_flip(lua_State* L)
{
    const int x = opt_i32(L, 1, 0), y = opt_i32(L, 2, 0);
    const int w = opt_i32(L, 3, -1), h = opt_i32(L, 4, -1);
    platform_flip(x, y, w, h);
    return 0;
}

static int pixels_size(lua_State* L)
{
    pixels_record* p = to_pixels(L, 1);
    if (!p)
        return 0;
    lua_pushnumber(L, p->width);
    lua_pushnumber(L, p->height);
    return 2;
}

static int pixels_val(lua_State* L)
{
    const int x = opt_i32(L, 2, -1), y = opt_i32(L, 3, -1);
    const bool store = lua_istable(L, 4);
    const rgba c = store ? read_colour(L, 4) : rgba{};
    image_view img;
    if (!to_image_view(L, 1, &img) || !img.contains(x, y))
        return 0;
    uint8_t* d = img.at(x, y);
    if (store) {
        store_pixel(d, c);
        return 0;
    }
    for (int i = 0; i < 4; i++)
        lua_pushnumber(L, d[i]);
    return 4;
}

static int pixels_pixel(lua_State* L)
{
    const int x = opt_i32(L, 2, -1), y = opt_i32(L, 3, -1);
    const rgba c = read_colour(L, 4);
    image_view img;
    if (to_image_view(L, 1, &img) && img.contains(x, y))
        blend_pixel(img.at(x, y), c);
    return 0;
}

static int pixels_clear(lua_State* L)
{
    int x = 0, y = 0, w = 0, h = 0;
    rgba c;
    if (lua_isnumber(L, 2)) {
        x = opt_i32(L, 2, 0), y = opt_i32(L, 3, 0);
        w = opt_i32(L, 4, 0), h = opt_i32(L, 5, 0);
        c = read_colour(L, 6);
    } else {
        c = read_colour(L, 2);
    }
    image_view img;
    if (to_image_view(L, 1, &img))
        clear_rect(img, x, y, w, h, c);
    return 0;
}

static const luaL_Reg gfx_functions[] = {
    {"win", gfx_win}, {"new", gfx_new}, {"decode", gfx_decode}, {"icon", gfx_icon},
    {"flip", gfx_flip}, {"font", gfx_font}, {"png", gfx_png}, {nullptr, nullptr},
};

static const luaL_Reg pixels_methods[] = {
    {"val", pixels_val},
    {"pixel", pixels_pixel},
    {"size", pixels_size},
    {"fill", pixels_fill},
    {"clear", pixels_clear},
    {"copy", pixels_copy},
    {"blend", pixels_blend},
    {"line", pixels_line},
    {"lineAA", pixels_lineAA},
    {"fill_triangle", pixels_fill_triangle},
    {"circle", pixels_circle},
    {"circleAA", pixels_circleAA},
    {"fill_circle", pixels_fill_circle},
    {"fill_poly", pixels_fill_poly},
    {"scale", pixels_scale},
    {"png", pixels_png},
    {nullptr, nullptr},
};

static const luaL_Reg font_methods[] = {
    {"__gc", font_gc}, {"size", font_size}, {"text", font_text}, {"draw", font_draw_text}, {nullptr, nullptr},
};

static void make_metatable(lua_State* L, const char* name, const luaL_Reg* methods)
{
    luaL_newmetatable(L, name);
    luaL_register(L, nullptr, methods);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

int gfx_open(lua_State* L)
{
    make_metatable(L, pixels_metatable, pixels_methods);
    make_metatable(L, font_metatable, font_methods);
    lua_createtable(L, 0, 5);
    luaL_register(L, nullptr, gfx_functions);
    return 1;
}
