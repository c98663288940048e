// The row kernels in AVX2, eight pixels a register. This unit alone is
// compiled for AVX2 and runs only when the processor reports it.
#include "gfx/kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

struct v256 {
    using reg = __m256i;
    static constexpr size_t bytes = 32;
    static reg zero() { return _mm256_setzero_si256(); }
    static reg set16(int v) { return _mm256_set1_epi16((short)v); }
    static reg load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static reg and_(reg a, reg b) { return _mm256_and_si256(a, b); }
    static reg or_(reg a, reg b) { return _mm256_or_si256(a, b); }
    static reg andnot(reg m, reg b) { return _mm256_andnot_si256(m, b); }
    static reg add16(reg a, reg b) { return _mm256_add_epi16(a, b); }
    static reg sub16(reg a, reg b) { return _mm256_sub_epi16(a, b); }
    static reg set32(int v) { return _mm256_set1_epi32(v); }
    static reg add32(reg a, reg b) { return _mm256_add_epi32(a, b); }
    static reg sub32(reg a, reg b) { return _mm256_sub_epi32(a, b); }
    static reg gt32(reg a, reg b) { return _mm256_cmpgt_epi32(a, b); }
    static reg mullo16(reg a, reg b) { return _mm256_mullo_epi16(a, b); }
    static reg mulhi16(reg a, reg b) { return _mm256_mulhi_epu16(a, b); }
    static reg srli16(reg a, int n) { return _mm256_srli_epi16(a, n); }
    static reg eq16(reg a, reg b) { return _mm256_cmpeq_epi16(a, b); }
    static reg eq8(reg a, reg b) { return _mm256_cmpeq_epi8(a, b); }
    static reg subs8(reg a, reg b) { return _mm256_subs_epu8(a, b); }
    static reg colour_ones() { return _mm256_set1_epi32(0x010101); }
    static bool all_ones8(reg m) { return _mm256_movemask_epi8(m) == -1; }
    // Unpacking and packing both work within each 128-bit half, so a
    // pack undoes the unpacks and the pixel order is kept.
    static reg unpacklo8(reg a, reg b) { return _mm256_unpacklo_epi8(a, b); }
    static reg unpackhi8(reg a, reg b) { return _mm256_unpackhi_epi8(a, b); }
    static reg packus16(reg a, reg b) { return _mm256_packus_epi16(a, b); }
    static reg broadcast_alpha16(reg a)
    {
        return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    }
    static reg eq32(reg a, reg b) { return _mm256_cmpeq_epi32(a, b); }
    static reg select8(reg mask, reg a, reg b) { return _mm256_blendv_epi8(b, a, mask); }
    // Every alpha byte all ones, or all zeros: one test each.
    static bool all_opaque(reg v) { return _mm256_testc_si256(v, alpha_bytes()); }
    static bool all_transparent(reg v) { return _mm256_testz_si256(v, alpha_bytes()); }
    // The alphas of the pixels that unpacklo8 (unpackhi8) takes from sv,
    // in every 16-bit lane of their pixel, in one byte shuffle.
    static reg alpha16_lo(reg sv, reg) { return _mm256_shuffle_epi8(sv, alpha_spread(3, 7)); }
    static reg alpha16_hi(reg sv, reg) { return _mm256_shuffle_epi8(sv, alpha_spread(11, 15)); }
    static reg alpha_spread(char first, char second)
    {
        const char z = (char)0x80; // a zero byte
        return _mm256_setr_epi8(first, z, first, z, first, z, first, z, second, z, second, z, second, z, second, z,
            first, z, first, z, first, z, first, z, second, z, second, z, second, z, second, z);
    }
    static reg alpha_lanes() { return _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0); }
    static reg alpha_bytes() { return _mm256_set1_epi32((int)0xFF000000u); }
    static reg pixel16(rgba c)
    {
        return _mm256_set_epi16(c.a, c.b, c.g, c.r, c.a, c.b, c.g, c.r, c.a, c.b, c.g, c.r, c.a, c.b, c.g, c.r);
    }
};

#include "gfx/kernels_simd.h"

using k = simd_kernels<v256>;

void blend_solid(uint8_t* d, size_t n, rgba c) { k::blend_solid(d, n, c, scalar_kernels()); }
void blend_pixels(uint8_t* d, const uint8_t* s, size_t n) { k::blend_pixels(d, s, n, scalar_kernels()); }

void colour_coverage(uint8_t* d, const uint8_t* coverage, size_t n, rgba c)
{
    const __m256i colour = _mm256_set1_epi32((int)(c.r | c.g << 8 | c.b << 16));
    const __m256i ca = _mm256_set1_epi16(c.a), one = _mm256_set1_epi16(1);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + i)));
        if (c.a != 255) {
            // floor(v * a / 255), exact for products up to 65025.
            const __m256i p = _mm256_mullo_epi16(v, ca);
            v = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(p, one), _mm256_srli_epi16(p, 8)), 8);
        }
        const __m256i lo = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(v));
        const __m256i hi = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1));
        __m256i* out = reinterpret_cast<__m256i*>(d + i * 4);
        _mm256_storeu_si256(out + 0, _mm256_or_si256(colour, _mm256_slli_epi32(lo, 24)));
        _mm256_storeu_si256(out + 1, _mm256_or_si256(colour, _mm256_slli_epi32(hi, 24)));
    }
    if (i < n) {
        // The last 16 again, ending at n: writing a pixel twice gives the
        // same bytes.
        if (n >= 16)
            colour_coverage(d + (n - 16) * 4, coverage + n - 16, 16, c);
        else
            scalar_kernels().colour_coverage(d, coverage, n, c);
    }
}

// Left for kernels.cpp to fill in: coverage rows are short (a glyph is a
// few pixels wide), so the text kernel keeps the 16-byte form.
void line_offsets(int32_t* out, size_t groups, line_lanes* s) { k::line_offsets(out, groups, s); }

const kernel_set avx2_set = {"avx2", blend_solid, blend_pixels, nullptr, colour_coverage, line_offsets};

} // namespace

// Only hands out the table: whether the processor runs it is asked by
// code compiled for the baseline.
const kernel_set* avx2_kernel_table()
{
    return &avx2_set;
}

#else

const kernel_set* avx2_kernel_table()
{
    return nullptr;
}

#endif
