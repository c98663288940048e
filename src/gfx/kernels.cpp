#include "gfx/kernels.h"
#include "gfx/draw_paint.h"

#include <cwchar>

namespace {

void scalar_blend_solid(uint8_t* d, size_t n, rgba c)
{
    const brush b(c);
    for (size_t i = 0; i < n; i++)
        b.put(d + i * 4);
}

void scalar_blend_pixels(uint8_t* d, const uint8_t* s, size_t n)
{
    for (size_t i = 0; i < n; i++, s += 4, d += 4)
        blend_pixel(d, rgba{s[0], s[1], s[2], s[3]});
}

// blend_pixel with the colour (0, 0, 0, a) over a pixel (0, 0, 0, A),
// reduced to the alpha byte.
void scalar_cover(uint8_t* d, ptrdiff_t d_stride, const uint8_t* s, ptrdiff_t s_stride, size_t n, size_t rows)
{
    for (size_t r = 0; r < rows; r++, d += d_stride, s += s_stride)
        for (size_t i = 0; i < n; i++) {
            const unsigned a = s[i], da = d[i];
            if (a == 255 || da == 0)
                d[i] = (uint8_t)a;
            else if (da != 255 && a != 0)
                d[i] = (uint8_t)(a + da * (255 - a) / 256);
        }
}

void scalar_colour_coverage(uint8_t* d, const uint8_t* coverage, size_t n, rgba c)
{
    for (size_t i = 0; i < n; i++, d += 4)
        d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = (uint8_t)(coverage[i] * c.a / 255u);
}

void scalar_line_offsets(int32_t* out, size_t groups, line_lanes* s)
{
    for (size_t g = 0; g < groups; g++)
        for (int j = 0; j < line_lanes::count; j++) {
            *out++ = s->offset[j];
            const int32_t f = s->frac[j] + s->rem;
            const bool carry = f >= s->two_major;
            s->frac[j] = carry ? f - s->two_major : f;
            // Unsigned: lanes past the end of a line may wrap; they are never used.
            s->offset[j] = (int32_t)((uint32_t)s->offset[j] + (uint32_t)s->step + (carry ? (uint32_t)s->minor_step : 0u));
        }
}

const kernel_set scalar_set = {
    "scalar", scalar_blend_solid, scalar_blend_pixels, scalar_cover, scalar_colour_coverage, scalar_line_offsets,
};

const kernel_set* choose()
{
    if (const kernel_set* k = avx2_kernels())
        return k;
    if (const kernel_set* k = sse2_kernels())
        return k;
    return &scalar_set;
}

} // namespace

// In kernels_avx2.cpp, without the coverage kernel; nullptr when the
// build has no AVX2 unit.
const kernel_set* avx2_kernel_table();

const kernel_set* avx2_kernels()
{
    static const kernel_set* set = []() -> const kernel_set* {
        const kernel_set* table = avx2_kernel_table();
#if defined(__x86_64__) || defined(__i386__)
        if (!table || !sse2_kernels() || !__builtin_cpu_supports("avx2"))
            return nullptr;
        static kernel_set s = *table;
        s.cover = sse2_kernels()->cover;
        return &s;
#else
        (void)table;
        return nullptr;
#endif
    }();
    return set;
}

const kernel_set& scalar_kernels()
{
    return scalar_set;
}

const kernel_set& row_kernels()
{
    static const kernel_set* chosen = choose();
    return *chosen;
}

void fill_words(uint8_t* d, size_t n, uint32_t word)
{
    if constexpr (sizeof(wchar_t) == 4) {
        // The C library's fill picks its widest stores (and streaming ones
        // for large blocks) for the processor it runs on.
        wchar_t w;
        memcpy(&w, &word, 4);
        wmemset(reinterpret_cast<wchar_t*>(d), w, n);
    } else {
        for (size_t i = 0; i < n; i++)
            memcpy(d + i * 4, &word, 4);
    }
}
