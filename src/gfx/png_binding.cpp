// Lua binding of the PNG writer: pixels:png() and gfx.png(w, h, channels,
// samples), each giving the file's bytes as a string, or nothing.
#include "gfx/gfx_binding.h"
#include "gfx/png_write.h"

static int push_png(lua_State* L, const uint8_t* samples, int w, int h, int channels)
{
    std::string data;
    if (png_encode(samples, w, h, channels, &data) != 0)
        return 0;
    lua_pushlstring(L, data.data(), data.size());
    return 1;
}

int pixels_png(lua_State* L)
{
    image_view img;
    if (!to_image_view(L, 1, &img))
        return 0;
    return push_png(L, img.data, img.width, img.height, 4);
}

// The samples must be exactly w * h * channels bytes.
int gfx_png(lua_State* L)
{
    const int w = check_i32(L, 1), h = check_i32(L, 2), channels = check_i32(L, 3);
    size_t size = 0;
    const char* samples = luaL_checklstring(L, 4, &size);
    if (w <= 0 || h <= 0 || channels < 1 || channels > 4 || size != size_t(w) * size_t(h) * size_t(channels))
        return 0;
    return push_png(L, reinterpret_cast<const uint8_t*>(samples), w, h, channels);
}
