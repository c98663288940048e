// The row kernels in SSE2, the x86-64 baseline: four pixels a register.
#include "gfx/kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>

namespace {

// Four RGBA pixels a register; each member maps a name simd_kernels calls onto SSE2 intrinsics.
struct v128 {
    using reg = __m128i;
    static constexpr size_t bytes = 16;
    static reg zero() { return _mm_setzero_si128(); }
    static reg set16(int v) { return _mm_set1_epi16((short)v); }
    static reg load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, reg v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static reg and_(reg a, reg b) { return _mm_and_si128(a, b); }
    static reg or_(reg a, reg b) { return _mm_or_si128(a, b); }
    static reg andnot(reg m, reg b) { return _mm_andnot_si128(m, b); }
    static reg add16(reg a, reg b) { return _mm_add_epi16(a, b); }
    static reg sub16(reg a, reg b) { return _mm_sub_epi16(a, b); }
    static reg set32(int v) { return _mm_set1_epi32(v); }
    static reg add32(reg a, reg b) { return _mm_add_epi32(a, b); }
    static reg sub32(reg a, reg b) { return _mm_sub_epi32(a, b); }
    static reg gt32(reg a, reg b) { return _mm_cmpgt_epi32(a, b); }
    static reg mullo16(reg a, reg b) { return _mm_mullo_epi16(a, b); }
    // Unsigned high half: d * A reaches 65025, above the signed 16-bit range, so a signed multiply
    // would read it as negative.
    static reg mulhi16(reg a, reg b) { return _mm_mulhi_epu16(a, b); }
    static reg srli16(reg a, int n) { return _mm_srli_epi16(a, n); }
    static reg eq16(reg a, reg b) { return _mm_cmpeq_epi16(a, b); }
    static reg eq8(reg a, reg b) { return _mm_cmpeq_epi8(a, b); }
    // Saturating, so a colour byte of 0 stays 0 where the transparent-source case subtracts 1.
    static reg subs8(reg a, reg b) { return _mm_subs_epu8(a, b); }
    // 1 in the r, g and b bytes only, so alpha is not lowered.
    static reg colour_ones() { return _mm_set1_epi32(0x010101); }
    static bool all_ones8(reg m) { return _mm_movemask_epi8(m) == 0xFFFF; }
    static reg unpacklo8(reg a, reg b) { return _mm_unpacklo_epi8(a, b); }
    static reg unpackhi8(reg a, reg b) { return _mm_unpackhi_epi8(a, b); }
    static reg packus16(reg a, reg b) { return _mm_packus_epi16(a, b); }
    // Copies lane 3 of each four-lane group, an unpacked pixel's alpha, into all four lanes.
    static reg broadcast_alpha16(reg a)
    {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    }
    static reg eq32(reg a, reg b) { return _mm_cmpeq_epi32(a, b); }
    static reg select8(reg mask, reg a, reg b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    static bool all_opaque(reg v) { return all_ones8(eq8(and_(v, alpha_bytes()), alpha_bytes())); }
    static bool all_transparent(reg v) { return all_ones8(eq8(and_(v, alpha_bytes()), zero())); }
    // The alphas of the pixels that unpacklo8(zero, sv) (unpackhi8) holds
    // as lo (hi), in every 16-bit lane of their pixel.
    static reg alpha16_lo(reg, reg lo) { return _mm_srli_epi16(broadcast_alpha16(lo), 8); }
    // The sv argument is unused here; the shift turns the unpacked a * 256 back into a.
    static reg alpha16_hi(reg, reg hi) { return _mm_srli_epi16(broadcast_alpha16(hi), 8); }
    // _mm_set_epi16 lists lanes from high to low, so the set lanes are 7 and 3, the alpha lane of
    // each of the two pixels.
    static reg alpha_lanes() { return _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0); }
    static reg alpha_bytes() { return _mm_set1_epi32((int)0xFF000000u); }
    static reg pixel16(rgba c) { return _mm_set_epi16(c.a, c.b, c.g, c.r, c.a, c.b, c.g, c.r); }
};

#include "gfx/kernels_simd.h"

using k = simd_kernels<v128>;

// The scalar set takes the pixels left over after the last whole register of the row.
void blend_solid(uint8_t* d, size_t n, rgba c) { k::blend_solid(d, n, c, scalar_kernels()); }
void blend_pixels(uint8_t* d, const uint8_t* s, size_t n) { k::blend_pixels(d, s, n, scalar_kernels()); }
void cover(uint8_t* d, ptrdiff_t d_stride, const uint8_t* s, ptrdiff_t s_stride, size_t n, size_t rows)
{
    k::cover(d, d_stride, s, s_stride, n, rows, scalar_kernels());
}

// floor(v / 255) for 0 <= v <= 65025, in 16-bit lanes.
__m128i div255(__m128i v)
{
    // (v + 1 + (v >> 8)) >> 8: for v = 65025, 65025 + 1 + 254 = 65280, and 65280 >> 8 = 255; sums
    // stay below 65536, so lanes never wrap.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
}

// Writes n pixels of colour c whose alpha is coverage * c.a / 255, one coverage byte a pixel.
void colour_coverage(uint8_t* d, const uint8_t* coverage, size_t n, rgba c)
{
    const __m128i zero = _mm_setzero_si128();
    // r, g, b in the low three bytes of each 32-bit lane and 0 in the alpha byte, which the or
    // below fills.
    const __m128i colour = _mm_set1_epi32((int)(c.r | c.g << 8 | c.b << 16));
    const __m128i ca = _mm_set1_epi16(c.a);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + i));
        __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        // With c.a = 255, coverage * 255 / 255 is the coverage itself.
        if (c.a != 255) {
            lo = div255(_mm_mullo_epi16(lo, ca));
            hi = div255(_mm_mullo_epi16(hi, ca));
        }
        // Each 16-bit value into the top byte of a 32-bit pixel.
        lo = _mm_slli_epi16(lo, 8);
        hi = _mm_slli_epi16(hi, 8);
        __m128i* out = reinterpret_cast<__m128i*>(d + i * 4);
        // Zero below each value sets it in a pixel's upper 16 bits: 0xAB00 becomes 0xAB000000, the
        // alpha byte.
        _mm_storeu_si128(out + 0, _mm_or_si128(colour, _mm_unpacklo_epi16(zero, lo)));
        _mm_storeu_si128(out + 1, _mm_or_si128(colour, _mm_unpackhi_epi16(zero, lo)));
        _mm_storeu_si128(out + 2, _mm_or_si128(colour, _mm_unpacklo_epi16(zero, hi)));
        _mm_storeu_si128(out + 3, _mm_or_si128(colour, _mm_unpackhi_epi16(zero, hi)));
    }
    // The recursive call has n = 16, so its loop covers everything and it ends without recursing
    // again.
    if (i < n) {
        // The last 16 again, ending at n: writing a pixel twice gives the
        // same bytes.
        if (n >= 16)
            colour_coverage(d + (n - 16) * 4, coverage + n - 16, 16, c);
        else
            scalar_kernels().colour_coverage(d, coverage, n, c);
    }
}

void line_offsets(int32_t* out, size_t groups, line_lanes* s) { k::line_offsets(out, groups, s); }

const kernel_set sse2_set = {"sse2", blend_solid, blend_pixels, cover, colour_coverage, line_offsets};

} // namespace

const kernel_set* sse2_kernels()
{
    return &sse2_set;
}

#else

// Without SSE2 at compile time there is no SSE2 set, and nullptr says so.
const kernel_set* sse2_kernels()
{
    return nullptr;
}

#endif
