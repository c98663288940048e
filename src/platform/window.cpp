// The one window and the window buffer: on a local X server presented
// through a shared image of our own (x11_present.cpp), elsewhere through
// SDL's renderer and a streaming texture.
#include "platform/platform.h"
#include "platform/x11_present.h"

#include <SDL.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct window_state {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_RendererInfo renderer_info{};
    SDL_Texture* texture = nullptr;
    // The window buffer: the texture's own pixels (in_texture) or a
    // surface of its own that each present copies into the texture.
    SDL_Surface* buffer = nullptr;
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
    bool in_texture = false;
    bool x11 = false; // presented by x11_present.cpp; no renderer
    int repaint = 0;
    uint64_t generation = 1;
};

window_state win;

// Channel masks giving the bytes R, G, B, A in memory on little-endian
// machines: the pixel format of every canvas.
constexpr Uint32 mask_r = 0x000000FF, mask_g = 0x0000FF00;
constexpr Uint32 mask_b = 0x00FF0000, mask_a = 0xFF000000;

void release_buffer()
{
    if (win.pixels)
        win.generation++;
    if (win.x11) {
        // Without a buffer the image is kept: made at start-up and being
        // prepared, or replaced by x11_present_buffer if the size changed.
        if (win.pixels)
            x11_present_release();
        win.pixels = nullptr;
        return;
    }
    if (win.buffer)
        SDL_FreeSurface(win.buffer);
    if (win.texture)
        SDL_DestroyTexture(win.texture); // unlocks it too
    win.buffer = nullptr, win.texture = nullptr, win.pixels = nullptr;
    win.in_texture = false;
}

// SDL's software renderer keeps a streaming texture as a surface in memory
// and locking it hands out that surface's pixels, in place, for as long as
// the texture lives. Drawing straight into them saves a window-sized copy
// (8 MB at 1920 x 1080) and copying it at every present. Other renderers
// may hand out a scratch copy whose contents do not last, so they get a
// buffer of their own.
bool texture_as_buffer()
{
    if (!win.renderer_info.name || SDL_strcmp(win.renderer_info.name, "software") != 0)
        return false;
    void* p = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(win.texture, nullptr, &p, &pitch) != 0)
        return false;
    if (!p || pitch != win.width * 4) {
        SDL_UnlockTexture(win.texture);
        return false;
    }
    win.pixels = static_cast<uint8_t*>(p), win.pitch = pitch, win.in_texture = true;
    return true;
}

// The software renderer draws into the window's framebuffer, which on X
// is a shared memory image as large as the window that nothing has
// touched yet: the first present would then take a page fault for each
// 4 KB of it (2,000 at 1920 x 1080, each costly on a virtual machine).
// Asking the kernel for all its pages at once is cheaper; the contents do
// not change (pages already there stay, new ones are zero as a first
// touch would make them). A hint: where it can't be done, nothing is.
void populate_framebuffer()
{
#ifdef MADV_POPULATE_WRITE
    SDL_Surface* shown = SDL_GetWindowSurface(win.window);
    if (!shown || !shown->pixels)
        return;
    const uintptr_t page = 4096;
    const uintptr_t start = reinterpret_cast<uintptr_t>(shown->pixels);
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + (uintptr_t)shown->h * (uintptr_t)shown->pitch) & ~(page - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
}

// Hands the texture to the renderer: a texture that is the buffer is
// unlocked while it is drawn, an other one gets the rows y .. y + h of
// the buffer.
void texture_ready(const SDL_Rect* rows)
{
    if (win.in_texture)
        SDL_UnlockTexture(win.texture);
    else if (!rows)
        SDL_UpdateTexture(win.texture, nullptr, win.pixels, win.pitch);
    else
        SDL_UpdateTexture(win.texture, rows, win.pixels + (size_t)rows->y * win.pitch + (size_t)rows->x * 4, win.pitch);
}

// Takes the texture back as the buffer after a present. The software
// renderer gives the same pixels again; should it not, the buffer is
// dropped (window canvases go stale) and made anew on the next call.
void texture_back()
{
    if (!win.in_texture)
        return;
    void* p = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(win.texture, nullptr, &p, &pitch) != 0 || p != win.pixels || pitch != win.pitch) {
        release_buffer();
        win.repaint = 1;
    }
}

void present_whole()
{
    texture_ready(nullptr);
    SDL_RenderClear(win.renderer);
    SDL_RenderCopy(win.renderer, win.texture, nullptr, nullptr);
}

// Clips (x, y, w, h) to the buffer; false when nothing is left. In 64 bits:
// SDL_IntersectRect adds x + w in int, and for huge rectangles the wrapped
// sum gave back a "clipped" rectangle far outside the buffer.
bool clip_to_buffer(SDL_Rect* r)
{
    const int64_t x0 = std::max<int64_t>(r->x, 0), y0 = std::max<int64_t>(r->y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(r->x) + r->w, win.width);
    const int64_t y1 = std::min<int64_t>(int64_t(r->y) + r->h, win.height);
    if (x1 <= x0 || y1 <= y0)
        return false;
    *r = SDL_Rect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    return true;
}

// True when the user has no D-Bus session bus: no address in the
// environment and none at its usual place ($XDG_RUNTIME_DIR/bus).
bool no_session_bus()
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    return !run || stat((std::string(run) + "/bus").c_str(), &st) != 0;
}

} // namespace

int platform_init()
{
    // SDL asks for the session bus while it starts (for the screen saver
    // and input methods). Where the user has none, the D-Bus library
    // would fork and run dbus-launch to start one: a daemon left behind
    // for the display if that program is installed, and in any case a
    // fork whose copy-on-write faults the player then pays page by page
    // (3-8 ms of start-up on the development machine). Here it is told
    // that there is no bus, for SDL's start only: the player's children
    // see the environment as it was.
    const bool hide_bus = no_session_bus();
    if (hide_bus)
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    const int status = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0 ? -1 : 0;
    if (hide_bus)
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return status;
}

const char* platform_name()
{
    return SDL_GetPlatform();
}

int platform_create_window()
{
    SDL_DisplayMode mode;
    int w = 800, h = 600; // when the display mode can't be read
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0) {
        w = (int)(mode.w * 0.5);
        h = (int)(mode.h * 0.8);
    }
    win.window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win.window)
        return -1;
    // Everything is drawn in the window buffer; presenting it is one copy
    // to the window. On a local X server that copy goes to a shared image
    // of our own, whose first use is prepared while the player starts (see
    // x11_present.h). Setting SDL_RENDER_DRIVER or
    // SDL_FRAMEBUFFER_ACCELERATION in the environment hands presenting to
    // SDL's renderer, as on other systems.
    if (!SDL_getenv("SDL_RENDER_DRIVER") && !SDL_getenv("SDL_FRAMEBUFFER_ACCELERATION") &&
        x11_present_open(win.window)) {
        win.x11 = true;
        return 0;
    }
    // SDL's software renderer on the window's own framebuffer does it
    // without loading an OpenGL driver, which on a machine without a
    // graphics card is a software rasteriser of some 60 MB (most of the
    // player's memory) and slows start-up and every frame. The environment
    // still decides, and a system whose windows have no framebuffer of
    // their own gets SDL's own choice.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (!win.renderer) {
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        win.renderer = SDL_CreateRenderer(win.window, -1, 0);
        if (!win.renderer) {
            SDL_DestroyWindow(win.window);
            win.window = nullptr;
            return -1;
        }
    }
    SDL_GetRendererInfo(win.renderer, &win.renderer_info);
    SDL_SetRenderDrawBlendMode(win.renderer, SDL_BLENDMODE_NONE);
    return 0;
}

uint8_t* platform_window_buffer(int* width, int* height)
{
    SDL_GetWindowSize(win.window, width, height);
    if (win.pixels && (win.width != *width || win.height != *height)) {
        release_buffer();
        win.repaint = 1;
    }
    if (win.pixels)
        return win.pixels;
    release_buffer();
    win.width = *width, win.height = *height;
    if (win.x11) {
        win.pixels = x11_present_buffer(win.width, win.height);
        win.pitch = win.width * 4;
        return win.pixels;
    }
    win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                    win.width, win.height);
    // SDL gives a texture with alpha the blend mode "blend": the buffer's
    // alpha would then darken the window, and every present would blend
    // each pixel instead of copying it.
    if (win.texture)
        SDL_SetTextureBlendMode(win.texture, SDL_BLENDMODE_NONE);
    if (win.texture && texture_as_buffer()) {
        populate_framebuffer();
        return win.pixels;
    }
    win.buffer = SDL_CreateRGBSurface(0, win.width, win.height, 32, mask_r, mask_g, mask_b, mask_a);
    if (!win.buffer)
        return nullptr;
    win.pixels = static_cast<uint8_t*>(win.buffer->pixels), win.pitch = win.buffer->pitch;
    return win.pixels;
}

void platform_flip(int x, int y, int w, int h)
{
    if (win.x11) {
        SDL_Rect r = {x, y, w, h};
        // A repaint (the buffer was made anew) shows the whole window.
        if (win.repaint || w <= 0 || h <= 0)
            r = SDL_Rect{0, 0, win.width, win.height};
        if (win.pixels && clip_to_buffer(&r))
            x11_present_flip(r.x, r.y, r.w, r.h);
        win.repaint = 0;
        return;
    }
    if (!win.pixels || !win.texture)
        return;
    const bool accelerated = win.renderer_info.flags & SDL_RENDERER_ACCELERATED;
    if (accelerated || w <= 0 || h <= 0) {
        present_whole();
        if (win.repaint) {
            SDL_RenderPresent(win.renderer);
            present_whole();
        }
        SDL_RenderPresent(win.renderer);
        texture_back();
    } else {
        SDL_Rect r = {x, y, w, h};
        if (clip_to_buffer(&r)) {
            texture_ready(&r);
            SDL_RenderCopy(win.renderer, win.texture, &r, &r);
            SDL_RenderPresent(win.renderer);
            texture_back();
        }
    }
    win.repaint = 0;
}

void platform_set_icon(const uint8_t* rgba, int w, int h)
{
    SDL_Surface* icon = SDL_CreateRGBSurfaceFrom(const_cast<uint8_t*>(rgba), w, h, 32, w * 4,
                                                 mask_r, mask_g, mask_b, mask_a);
    if (!icon)
        return;
    SDL_SetWindowIcon(win.window, icon);
    SDL_FreeSurface(icon);
}

void platform_set_title(const char* title)
{
    SDL_SetWindowTitle(win.window, title);
}

void platform_window_mode(int mode)
{
    if (mode == 2) {
        SDL_SetWindowFullscreen(win.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_SetWindowFullscreen(win.window, 0);
    if (mode == 0)
        SDL_RestoreWindow(win.window);
    else if (mode == 1)
        SDL_MaximizeWindow(win.window);
}

void platform_drop_window_buffer()
{
    release_buffer();
    win.repaint = 1;
}

void platform_set_repaint()
{
    win.repaint = 1;
}

uint64_t platform_buffer_generation()
{
    return win.generation;
}

SDL_Window* platform_sdl_window()
{
    return win.window;
}

void platform_done()
{
    release_buffer();
    if (win.x11)
        x11_present_close();
    if (win.renderer)
        SDL_DestroyRenderer(win.renderer);
    SDL_DestroyWindow(win.window);
    SDL_Quit();
}
