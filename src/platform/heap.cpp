// How the process takes memory from the system (Linux with the GNU C
// library; elsewhere these do nothing): freed blocks are kept for reuse,
// and the heap grows in steps that the kernel may back with huge pages.
//
// Canvases, from a text line's to a scaled picture's several megabytes,
// are made and dropped by the hundred. Memory given back to the system
// costs a page fault per 4 KB when it is taken again, and the first touch
// of fresh memory is a page fault per 4 KB too: on a virtual machine that
// can be 10-15 us each, so that drawing the first screen of text at
// 1920 x 1080 (some 3 MB of new line images) took more time in faults
// than in drawing. Huge pages take one fault per 2 MB.
#include "platform/platform.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define LANTERNIX_HEAP_POLICY 1
#endif

namespace {

#ifdef LANTERNIX_HEAP_POLICY
constexpr uintptr_t page_size = 4096;

// The heap up to here has been advised to use huge pages. SDL may
// allocate from threads of its own; two advising the same stretch is
// harmless.
std::atomic<uintptr_t> advised_end;

void* sdl_malloc(size_t size)
{
    void* p = malloc(size);
    platform_heap_grown();
    return p;
}

void* sdl_calloc(size_t count, size_t size)
{
    void* p = calloc(count, size);
    platform_heap_grown();
    return p;
}

void* sdl_realloc(void* block, size_t size)
{
    void* p = realloc(block, size);
    platform_heap_grown();
    return p;
}
#endif

} // namespace

void platform_heap_policy()
{
#ifdef LANTERNIX_HEAP_POLICY
    // Blocks up to 32 MB come from the heap; up to 8 MB of freed heap is
    // kept rather than given back (setting either turns off the C
    // library's own adjustment of both); the heap grows by at least a huge
    // page at a time, so that whole huge pages fit in what it gains.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    mallopt(M_TOP_PAD, 8 << 20);
    // What the heap holds so far is in use already.
    advised_end.store((reinterpret_cast<uintptr_t>(sbrk(0)) + page_size - 1) & ~(page_size - 1),
                      std::memory_order_relaxed);
    // SDL's blocks (the window's texture among them) are watched too.
    SDL_SetMemoryFunctions(sdl_malloc, sdl_calloc, sdl_realloc, free);
#endif
}

void platform_heap_grown()
{
#ifdef LANTERNIX_HEAP_POLICY
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(page_size - 1);
    const uintptr_t advised = advised_end.load(std::memory_order_relaxed);
    if (end < advised) {
        advised_end.store(end, std::memory_order_relaxed); // given back: advised again when it grows
    } else if (end > advised) {
        // A hint: where the kernel can't or won't, small pages it is.
        madvise(reinterpret_cast<void*>(advised), end - advised, MADV_HUGEPAGE);
        advised_end.store(end, std::memory_order_relaxed);
    }
#endif
}
