// Lua binding of fonts: gfx.font and the font methods size, text and
// __gc. The font userdata holds its tag and a pointer to the open face.
#include "gfx/font.h"
#include "gfx/gfx_binding.h"

#include <algorithm>

namespace {

struct font_userdata {
    uint32_t tag;
    font_face* font; // nullptr once released, or when the open failed
};

font_userdata* to_font_userdata(lua_State* L, int idx)
{
    if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) < sizeof(font_userdata))
        return nullptr;
    auto* u = static_cast<font_userdata*>(lua_touserdata(L, idx));
    return u->tag == font_tag ? u : nullptr;
}

font_face* to_font(lua_State* L, int idx)
{
    font_userdata* u = to_font_userdata(L, idx);
    return u ? u->font : nullptr;
}

} // namespace

// gfx.font(path, size), or gfx.font({path, fallback, ...}, size): a
// character the first file lacks is drawn from the first fallback that
// has it. Fallbacks that do not open are passed over.
int gfx_font(lua_State* L)
{
    const char* paths[max_font_faces];
    int count = 0;
    if (lua_istable(L, 1) && lua_objlen(L, 1) > 0) {
        const int n = (int)std::min<size_t>(lua_objlen(L, 1), max_font_faces);
        for (int i = 1; i <= n; i++) {
            lua_rawgeti(L, 1, i);
            // The strings stay alive in the table (a number is replaced there
            // by its string, as lua_tolstring does).
            const char* p = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
            lua_pop(L, 1);
            if (!p)
                return luaL_argerror(L, 1, "font files must be strings");
            paths[count++] = p;
        }
    } else {
        // An empty table is as wrong as any other non-string.
        paths[count++] = luaL_checklstring(L, 1, nullptr);
    }
    const lua_Number size = luaL_checknumber(L, 2);
    // The userdata comes first: should Lua run out of memory making it,
    // no open face is lost. One whose open fails is left to the collector.
    auto* u = static_cast<font_userdata*>(lua_newuserdata(L, sizeof(font_userdata)));
    u->tag = font_tag;
    u->font = nullptr;
    luaL_getmetatable(L, "font metatable");
    lua_setmetatable(L, -2);
    u->font = font_open_chain(paths, count, size);
    return u->font ? 1 : 0;
}

int font_gc(lua_State* L)
{
    font_userdata* u = to_font_userdata(L, 1);
    if (u && u->font) {
        font_close(u->font);
        u->font = nullptr;
    }
    return 0;
}

int font_size(lua_State* L)
{
    const char* text = luaL_checklstring(L, 2, nullptr);
    font_face* font = to_font(L, 1);
    if (!font)
        return 0;
    lua_pushnumber(L, (lua_Number)font_measure(font, text));
    lua_pushnumber(L, font->line_height);
    return 2;
}

int font_text(lua_State* L)
{
    const rgba colour = read_colour(L, 3);
    const char* text = luaL_checklstring(L, 2, nullptr);
    font_face* font = to_font(L, 1);
    if (!font)
        return 0;
    coverage_plane plane;
    const int64_t extent = font_cover(font, text, &plane);
    if (extent <= 0 || font->line_height <= 0)
        return 0;
    // Refused, not wrapped, when the canvas's byte size passes 32 bits.
    // Every byte is written from the coverage, so it starts unzeroed. The
    // font is argument 1, so the collector can't release its plane here.
    pixels_record* p = push_new_pixels(L, (int)extent, font->line_height, false);
    if (p)
        colour_plane(plane, image_view{p->data, p->width, p->height}, colour);
    font_trim(font);
    return p ? 1 : 0;
}

// font:draw(dst, x, y, text [, colour]): the pixels of
// font:text(text, colour):blend(dst, x, y), without the canvas in between.
// Returns the text extent (0 when nothing was drawn).
int font_draw_text(lua_State* L)
{
    const int x = opt_i32(L, 3, 0), y = opt_i32(L, 4, 0);
    const char* text = luaL_checklstring(L, 5, nullptr);
    const rgba colour = read_colour(L, 6);
    font_face* font = to_font(L, 1);
    image_view dst;
    if (!font || !to_image_view(L, 2, &dst))
        return 0;
    lua_pushnumber(L, (lua_Number)font_draw(font, text, dst, x, y, colour));
    return 1;
}
