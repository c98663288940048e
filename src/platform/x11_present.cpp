#include "platform/x11_present.h"

#ifdef LANTERNIX_XSHM

#include "platform/platform.h"
#include "platform/present_pixels.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

struct x11_window {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    // The image the server reads, in shared memory, and the window buffer
    // the player draws in; each present converts the rows it shows.
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    std::thread toucher; // see touch_pages
};

x11_window xw;
bool attach_failed = false;

int note_attach_error(Display*, XErrorEvent*)
{
    attach_failed = true;
    return 0;
}

// A shared segment reaches only a server on this machine: DISPLAY ":N" or
// "unix:N" (a forwarded or remote display may still claim MIT-SHM).
bool local_display(Display* d)
{
    const char* name = DisplayString(d);
    return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

// Writes every page of the image once. The first write to each page of
// new memory is slow on virtual machines even when the kernel has the
// page ready (8 MB: 11-25 ms on the development machine) and was paid by
// the first frame; done on a thread of its own while the player starts,
// the first frame finds it done. The image's contents are not looked at
// before the first present writes them.
void touch_pages(uint8_t* image, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    madvise(image, bytes, MADV_POPULATE_WRITE);
#endif
    volatile uint8_t* v = image;
    for (size_t o = 0; o < bytes; o += 4096)
        v[o] = 0;
}

void wait_toucher()
{
    if (xw.toucher.joinable())
        xw.toucher.join();
}

// Has the server read the whole image once, onto a pixmap one pixel wide
// that is thrown away, without waiting for it: the server's first read of
// each page of a new segment is as costly as the client's, and happens
// now, while the player starts, instead of in the first present. One
// column every 1023 pixels and the last: each 4 KB page of a row then
// holds a pixel the server reads.
void warm_server()
{
    Pixmap column = XCreatePixmap(xw.display, xw.window, 1, unsigned(xw.height), unsigned(xw.depth));
    for (int x = 0;; x += 1023) {
        const int c = std::min(x, xw.width - 1);
        XShmPutImage(xw.display, column, xw.gc, xw.image, c, 0, 0, 0, 1, unsigned(xw.height), False);
        if (c == xw.width - 1)
            break;
    }
    XFreePixmap(xw.display, column);
    XFlush(xw.display);
}

// The shared image of w x h pixels, attached to the server; false (and
// nothing kept) when the server refuses it or the layout is not 32-bit
// words of B, G, R bytes.
bool make_image(int w, int h)
{
    XImage* image = XShmCreateImage(xw.display, xw.visual, unsigned(xw.depth), ZPixmap, nullptr, &xw.shm,
                                    unsigned(w), unsigned(h));
    if (!image)
        return false;
    if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst || image->bytes_per_line != w * 4) {
        XDestroyImage(image);
        return false;
    }
    const size_t bytes = size_t(image->bytes_per_line) * size_t(h);
    xw.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (xw.shm.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    void* at = shmat(xw.shm.shmid, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(xw.shm.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    xw.shm.shmaddr = image->data = static_cast<char*>(at);
    xw.shm.readOnly = False;
    // The server's refusal comes back as an error event: caught here,
    // after a round trip, instead of ending the program.
    attach_failed = false;
    XErrorHandler previous = XSetErrorHandler(note_attach_error);
    const bool sent = XShmAttach(xw.display, &xw.shm);
    XSync(xw.display, False);
    XSetErrorHandler(previous);
    // Marked for removal now: it goes when both sides have let it go,
    // whatever way the program ends.
    shmctl(xw.shm.shmid, IPC_RMID, nullptr);
    if (!sent || attach_failed) {
        shmdt(at);
        image->data = nullptr;
        XDestroyImage(image);
        return false;
    }
    xw.image = image;
    xw.width = w, xw.height = h;
    warm_server();
    try {
        xw.toucher = std::thread(touch_pages, reinterpret_cast<uint8_t*>(at), bytes);
    } catch (const std::system_error&) {
        touch_pages(reinterpret_cast<uint8_t*>(at), bytes); // no thread to be had: done now
    }
    return true;
}

void free_image()
{
    wait_toucher();
    std::free(xw.pixels);
    xw.pixels = nullptr;
    if (!xw.image)
        return;
    XShmDetach(xw.display, &xw.shm);
    XSync(xw.display, False);
    shmdt(xw.shm.shmaddr);
    xw.image->data = nullptr;
    XDestroyImage(xw.image);
    xw.image = nullptr;
}

} // namespace

bool x11_present_open(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* d = info.info.x11.display;
    if (!d || !local_display(d) || !XShmQueryExtension(d))
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, info.info.x11.window, &attributes))
        return false;
    const Visual* v = attributes.visual;
    // SDL gives its windows a DirectColor visual where there is one, with
    // a colour map that maps each value to itself: the same pixel words.
    if (!v || (v->c_class != TrueColor && v->c_class != DirectColor) || attributes.depth != 24 || v->red_mask != 0xFF0000 ||
        v->green_mask != 0xFF00 || v->blue_mask != 0xFF)
        return false;
    xw.display = d, xw.window = info.info.x11.window;
    xw.visual = attributes.visual, xw.depth = attributes.depth;
    xw.gc = XCreateGC(d, xw.window, 0, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (!xw.gc || w <= 0 || h <= 0 || !make_image(w, h)) {
        if (xw.gc)
            XFreeGC(d, xw.gc);
        xw.display = nullptr, xw.gc = nullptr;
        return false;
    }
    return true;
}

uint8_t* x11_present_buffer(int w, int h)
{
    if (!xw.image || xw.width != w || xw.height != h) {
        x11_present_release();
        if (w <= 0 || h <= 0 || !make_image(w, h))
            return nullptr;
    }
    if (!xw.pixels) {
        // Zeroed, as SDL's surfaces are.
        xw.pixels = static_cast<uint8_t*>(std::calloc(size_t(w) * size_t(h), 4));
        platform_heap_grown();
    }
    return xw.pixels;
}

void x11_present_release()
{
    free_image();
}

void x11_present_flip(int x, int y, int w, int h)
{
    if (!xw.pixels || !xw.image)
        return;
    wait_toucher();
    const size_t pitch = size_t(xw.width) * 4;
    for (int row = y; row < y + h; row++) {
        const size_t at = size_t(row) * pitch + size_t(x) * 4;
        rgba_to_xrgb(reinterpret_cast<uint8_t*>(xw.image->data) + at, xw.pixels + at, size_t(w));
    }
    XShmPutImage(xw.display, xw.window, xw.gc, xw.image, x, y, x, y, unsigned(w), unsigned(h), False);
    XSync(xw.display, False);
}

void x11_present_close()
{
    if (!xw.display)
        return;
    x11_present_release();
    XFreeGC(xw.display, xw.gc);
    xw.display = nullptr, xw.gc = nullptr;
}

#else

bool x11_present_open(SDL_Window*)
{
    return false;
}
uint8_t* x11_present_buffer(int, int)
{
    return nullptr;
}
void x11_present_release() {}
void x11_present_flip(int, int, int, int) {}
void x11_present_close() {}

#endif
