// Conversions of script numbers to integers that never overflow: casting
// an out-of-range double to an integer is undefined behaviour in C++.
#pragma once

#include <cmath>
#include <cstdint>

// Truncated toward zero, saturated at the 32-bit limits; NaN gives 0.
inline int32_t saturate_i32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)v;
}
