// The window buffer and its presentation, with SDL's dummy video driver
// and software renderer; and window canvases outliving their buffer.
#include "gfx/gfx_binding.h"
#include "platform/platform.h"
#include "test_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

extern "C" {
#include <lualib.h>
}

#include <cstdlib>
#include <vector>

namespace {

class window_test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { open_test_window(); }
};

void fill(uint8_t* buffer, int w, int h, uint32_t word)
{
    auto* p = reinterpret_cast<uint32_t*>(buffer);
    for (int i = 0; i < w * h; i++)
        p[i] = word;
}

// What the renderer shows, as RGBA words.
std::vector<uint32_t> screen(int w, int h)
{
    std::vector<uint32_t> pixels(size_t(w) * h);
    SDL_Renderer* r = SDL_GetRenderer(platform_sdl_window());
    SDL_Rect all = {0, 0, w, h};
    EXPECT_EQ(SDL_RenderReadPixels(r, &all, SDL_PIXELFORMAT_ABGR8888, pixels.data(), w * 4), 0)
        << SDL_GetError();
    return pixels;
}

constexpr uint32_t red = 0xFF0000FF, blue = 0xFFFF0000;

bool software_renderer()
{
    SDL_RendererInfo info;
    SDL_GetRendererInfo(SDL_GetRenderer(platform_sdl_window()), &info);
    return !(info.flags & SDL_RENDERER_ACCELERATED);
}

// Shows a red window, then fills the buffer with blue without showing it:
// what a flip then shows tells which pixels it uploaded.
bool red_shown_blue_drawn(int* w, int* h)
{
    uint8_t* buffer = platform_window_buffer(w, h);
    if (!buffer)
        return false;
    fill(buffer, *w, *h, red);
    platform_flip(0, 0, -1, -1);
    fill(buffer, *w, *h, blue);
    return true;
}

TEST_F(window_test, BufferMatchesWindowAndIsKept)
{
    int w = 0, h = 0, ww = 0, wh = 0;
    uint8_t* a = platform_window_buffer(&w, &h);
    SDL_GetWindowSize(platform_sdl_window(), &ww, &wh);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(w, ww);
    EXPECT_EQ(h, wh);
    const uint64_t generation = platform_buffer_generation();
    EXPECT_EQ(platform_window_buffer(&w, &h), a);
    EXPECT_EQ(platform_buffer_generation(), generation);
}

// The buffer outlives presents with its pixels: a frame redraws only what
// changed, on top of the last one.
TEST_F(window_test, BufferAndPixelsSurvivePresents)
{
    int w = 0, h = 0;
    uint8_t* a = platform_window_buffer(&w, &h);
    ASSERT_NE(a, nullptr);
    const uint64_t generation = platform_buffer_generation();
    fill(a, w, h, red);
    platform_flip(0, 0, -1, -1);
    platform_flip(1, 1, 2, 2);
    EXPECT_EQ(platform_window_buffer(&w, &h), a);
    EXPECT_EQ(platform_buffer_generation(), generation);
    const auto* p = reinterpret_cast<const uint32_t*>(a);
    EXPECT_EQ(std::vector<uint32_t>(p, p + size_t(w) * h), std::vector<uint32_t>(size_t(w) * h, red));
}

TEST_F(window_test, RectangleFlipUpdatesOnlyTheRectangle)
{
    if (!software_renderer())
        GTEST_SKIP() << "needs the software renderer";
    int w = 0, h = 0;
    ASSERT_TRUE(red_shown_blue_drawn(&w, &h));
    platform_flip(10, 10, 20, 20);

    const std::vector<uint32_t> shown = screen(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
            ASSERT_EQ(shown[size_t(y) * w + x], inside ? blue : red) << x << ',' << y;
        }

    // Rectangles reaching outside the buffer are clipped to it.
    platform_flip(-10, -10, 5000, 5000);
    platform_flip(w - 1, h - 1, 100, 100);
    platform_flip(w + 5, 0, 10, 10);
    EXPECT_EQ(screen(w, h), std::vector<uint32_t>(size_t(w) * h, blue));
}

TEST_F(window_test, RectangleEndsBeyond32BitsAreClipped)
{
    if (!software_renderer())
        GTEST_SKIP() << "needs the software renderer";
    int w = 0, h = 0;
    ASSERT_TRUE(red_shown_blue_drawn(&w, &h));
    // x + w wraps in 32 bits: once read far outside the buffer.
    platform_flip(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
    platform_flip(INT32_MAX - 5, 0, 100, h);
    EXPECT_EQ(screen(w, h), std::vector<uint32_t>(size_t(w) * h, red));
    platform_flip(w / 2, h / 2, INT32_MAX, INT32_MAX);
    const std::vector<uint32_t> shown = screen(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            ASSERT_EQ(shown[size_t(y) * w + x], x >= w / 2 && y >= h / 2 ? blue : red) << x << ',' << y;
}

TEST_F(window_test, NonPositiveSizesFlipTheWholeWindow)
{
    int w = 0, h = 0;
    uint8_t* buffer = platform_window_buffer(&w, &h);
    ASSERT_NE(buffer, nullptr);
    const int cases[][4] = {{0, 0, -1, -1}, {10, 10, 0, 5}, {10, 10, 5, 0}};
    uint32_t colour = 0xFF102030;
    for (const auto& c : cases) {
        fill(buffer, w, h, ++colour);
        platform_flip(c[0], c[1], c[2], c[3]);
        EXPECT_EQ(screen(w, h), std::vector<uint32_t>(size_t(w) * h, colour)) << c[2] << 'x' << c[3];
    }
}

// Runs a Lua snippet with gfx loaded as a global; returns its error or "".
std::string run(lua_State* L, const char* code)
{
    if (luaL_dostring(L, code) != 0) {
        std::string e = lua_tostring(L, -1);
        lua_pop(L, 1);
        return e;
    }
    return "";
}

TEST_F(window_test, StaleWindowCanvasTouchesNothing)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, gfx_open);
    lua_call(L, 0, 1);
    lua_setglobal(L, "gfx");

    ASSERT_EQ(run(L, "old = assert(gfx.win()); old:clear({1, 2, 3})"), "");
    int w = 0, h = 0;
    SDL_GetWindowSize(platform_sdl_window(), &w, &h);
    // A size change noticed by the next gfx.win releases the old buffer.
    SDL_SetWindowSize(platform_sdl_window(), w + 16, h + 8);
    ASSERT_EQ(run(L, R"(
        new = assert(gfx.win())
        local nw, nh = new:size()
        local ow, oh = old:size()
        assert(nw ~= ow or nh ~= oh, 'the window size changed')
        assert(old:val(0, 0) == nil, 'a stale canvas reads nothing')
        old:clear({255, 0, 0}); old:pixel(0, 0, {1, 1, 1}); old:val(0, 0, {1, 1, 1})
        for _, m in ipairs({'fill', 'line', 'lineAA', 'circle', 'circleAA', 'fill_circle',
                            'fill_triangle', 'fill_poly', 'scale', 'copy', 'blend'}) do
          -- Drawing methods read their numbers first, so some of these
          -- raise argument errors; none may touch the stale buffer.
          pcall(old[m], old, 0, 0, 5, 5, {1, 2, 3})
          pcall(new[m], new, old)
        end
        gfx.icon(old)
        assert(select('#', new:val(0, 0)) == 4, 'the new canvas works')
    )"),
              "");
    // A resize event drops the buffer too; canvases made before are stale.
    platform_drop_window_buffer();
    EXPECT_EQ(run(L, "assert(new:val(0, 0) == nil); new:clear(); assert(gfx.win():val(0, 0))"), "");
    platform_flip(0, 0, -1, -1);
    lua_close(L);
}

TEST(canvas_bytes, RefusesSizesThatDoNotFit32Bits)
{
    EXPECT_EQ(canvas_bytes(2, 3), 24);
    EXPECT_EQ(canvas_bytes(0, 3), -1);
    EXPECT_EQ(canvas_bytes(3, -1), -1);
    EXPECT_EQ(canvas_bytes(23170, 23170), int64_t(23170) * 23170 * 4);
    EXPECT_EQ(canvas_bytes(23171, 23171), -1);
    EXPECT_EQ(canvas_bytes(INT32_MAX, INT32_MAX), -1);
    EXPECT_EQ(canvas_bytes(1, INT32_MAX / 4), int64_t(INT32_MAX / 4) * 4);
    EXPECT_EQ(canvas_bytes(1, INT32_MAX / 4 + 1), -1);
}

} // namespace
