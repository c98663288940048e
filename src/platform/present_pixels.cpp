#include "platform/present_pixels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes 0 and 2 of each little-endian word change places.
inline uint32_t swap_red_blue(uint32_t p)
{
    return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
}

} // namespace

void rgba_to_xrgb(uint8_t* d, const uint8_t* s, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time; the same masks and shifts as the scalar rule.
    const __m128i keep = _mm_set1_epi32(int(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
    for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
        const __m128i r = _mm_or_si128(_mm_and_si128(p, keep),
                                       _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low),
                                                    _mm_slli_epi32(_mm_and_si128(p, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), r);
    }
#endif
    for (; i < n; i++) {
        uint32_t p;
        std::memcpy(&p, s + i * 4, 4);
        p = swap_red_blue(p);
        std::memcpy(d + i * 4, &p, 4);
    }
}
