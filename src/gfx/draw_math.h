// Exact integer helpers for the drawing code. Shapes may be given with
// coordinates anywhere in the 32-bit range, so positions are worked out in
// 64 bits and products of two differences in 128 bits.
#pragma once

#include <cmath>
#include <cstdint>

using int128 = __int128;

// Largest s with s * s <= n, for n >= 0.
inline int64_t isqrt(int128 n)
{
    if (n <= 0)
        return 0;
    int64_t s = (int64_t)std::sqrt((long double)n);
    while ((int128)s * s > n)
        s--;
    while ((int128)(s + 1) * (s + 1) <= n)
        s++;
    return s;
}

// n / d truncated toward zero; a 64-bit division when both fit, which is
// many times cheaper than the 128-bit one and the usual case.
inline int128 div128(int128 n, int128 d)
{
    if (n >= INT64_MIN && n <= INT64_MAX && d >= INT64_MIN && d <= INT64_MAX && !(n == INT64_MIN && d == -1))
        return (int64_t)n / (int64_t)d;
    return n / d;
}

// Quotients rounded toward minus and plus infinity (d > 0).
inline int128 floor_div(int128 n, int128 d)
{
    const int128 q = div128(n, d);
    return q * d != n && n < 0 ? q - 1 : q;
}

inline int128 ceil_div(int128 n, int128 d)
{
    const int128 q = div128(n, d);
    return q * d != n && n > 0 ? q + 1 : q;
}

template <typename T>
inline T clamp_to(T v, T lo, T hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}
