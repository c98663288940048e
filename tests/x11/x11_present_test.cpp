// The window on a real X server (run under Xvfb by tests/e2e/xvfb_run.sh):
// presented through the platform's own shared image, what the server
// shows is the buffer's colours pixel for pixel, a rectangle's flip
// changes only that rectangle, and a new size gets a new buffer that is
// shown as well.
#include "platform/platform.h"

// GoogleTest first: Xlib defines macros (None, Bool) that its names use.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

class x11_present_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(platform_init(), 0);
        ASSERT_EQ(platform_create_window(), 0);
    }
    static void TearDownTestSuite() { platform_done(); }
};

// What the X server shows in the window, as RGBA words with alpha 255.
std::vector<uint32_t> shown(int w, int h)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    EXPECT_TRUE(SDL_GetWindowWMInfo(platform_sdl_window(), &info));
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, unsigned(w), unsigned(h),
                              AllPlanes, ZPixmap);
    std::vector<uint32_t> out(size_t(w) * h);
    if (!image) {
        ADD_FAILURE() << "XGetImage failed";
        return out;
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const unsigned long p = XGetPixel(image, x, y);
            const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            out[size_t(y) * w + x] = 0xFF000000u | (b << 16) | (g << 8) | r;
        }
    XDestroyImage(image);
    return out;
}

void fill(uint8_t* buffer, int w, int h, uint32_t word)
{
    auto* p = reinterpret_cast<uint32_t*>(buffer);
    for (int i = 0; i < w * h; i++)
        p[i] = word;
}

constexpr uint32_t red = 0xFF0000FF, blue = 0xFFFF0000;

TEST_F(x11_present_test, WindowShowsTheBufferExactly)
{
    // Presented without SDL's renderer.
    EXPECT_EQ(SDL_GetRenderer(platform_sdl_window()), nullptr);
    int w = 0, h = 0;
    uint8_t* buffer = platform_window_buffer(&w, &h);
    ASSERT_NE(buffer, nullptr);
    // Every channel value in every place; the alpha byte is not shown.
    std::mt19937 rng(3);
    std::vector<uint32_t> want(size_t(w) * h);
    auto* p = reinterpret_cast<uint32_t*>(buffer);
    for (size_t i = 0; i < want.size(); i++) {
        p[i] = uint32_t(rng());
        want[i] = p[i] | 0xFF000000u;
    }
    platform_flip(0, 0, -1, -1);
    ASSERT_EQ(shown(w, h), want);
}

TEST_F(x11_present_test, RectangleFlipShowsOnlyTheRectangle)
{
    int w = 0, h = 0;
    uint8_t* buffer = platform_window_buffer(&w, &h);
    ASSERT_NE(buffer, nullptr);
    fill(buffer, w, h, red);
    platform_flip(0, 0, -1, -1);
    fill(buffer, w, h, blue);
    platform_flip(10, 20, 30, 5);
    std::vector<uint32_t> screen = shown(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 25;
            ASSERT_EQ(screen[size_t(y) * w + x], inside ? blue : red) << x << ',' << y;
        }
    // Rectangles reaching outside the window are clipped to it.
    platform_flip(w / 2, h / 2, INT32_MAX, INT32_MAX);
    platform_flip(-5, -5, 8, 8);
    screen = shown(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool inside = (x >= 10 && x < 40 && y >= 20 && y < 25) || (x >= w / 2 && y >= h / 2) ||
                                (x < 3 && y < 3);
            ASSERT_EQ(screen[size_t(y) * w + x], inside ? blue : red) << x << ',' << y;
        }
}

TEST_F(x11_present_test, NewSizeGetsANewBufferThatIsShown)
{
    int w = 0, h = 0;
    ASSERT_NE(platform_window_buffer(&w, &h), nullptr);
    const uint64_t generation = platform_buffer_generation();
    SDL_SetWindowSize(platform_sdl_window(), w + 24, h - 16);
    int nw = 0, nh = 0;
    uint8_t* buffer = platform_window_buffer(&nw, &nh);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(nw, w + 24);
    ASSERT_EQ(nh, h - 16);
    EXPECT_NE(platform_buffer_generation(), generation);
    fill(buffer, nw, nh, blue);
    platform_flip(0, 0, -1, -1);
    EXPECT_EQ(shown(nw, nh), std::vector<uint32_t>(size_t(nw) * nh, blue));
}

} // namespace
