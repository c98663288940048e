// Lua binding of fonts: gfx.font and the font methods size, text and
// __gc. The font userdata holds its tag and a pointer to the open face.
#include "gfx/font.h"
#include "gfx/gfx_binding.h"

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

int gfx_font(lua_State* L)
{
    const char* path = luaL_checklstring(L, 1, nullptr);
    const lua_Number size = luaL_checknumber(L, 2);
    // The userdata comes first: should Lua run out of memory making it,
    // no open face is lost. One whose open fails is left to the collector.
    auto* u = static_cast<font_userdata*>(lua_newuserdata(L, sizeof(font_userdata)));
    u->tag = font_tag;
    u->font = nullptr;
    luaL_getmetatable(L, "font metatable");
    lua_setmetatable(L, -2);
    u->font = font_open(path, size);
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
    const int64_t extent = font_measure(font, text);
    if (extent <= 0 || extent > INT32_MAX || font->line_height <= 0)
        return 0;
    // Refused, not wrapped, when the canvas's byte size passes 32 bits.
    pixels_record* p = push_new_pixels(L, (int)extent, font->line_height);
    if (!p)
        return 0;
    font_render(font, text, image_view{p->data, p->width, p->height}, colour);
    return 1;
}
