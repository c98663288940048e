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

// Quotients rounded toward minus and plus infinity (d > 0).
inline int128 floor_div(int128 n, int128 d)
{
    int128 q = n / d;
    if (n % d != 0 && n < 0)
        q--;
    return q;
}

inline int128 ceil_div(int128 n, int128 d)
{
    int128 q = n / d;
    if (n % d != 0 && n > 0)
        q++;
    return q;
}

template <typename T>
inline T clamp_to(T v, T lo, T hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}
