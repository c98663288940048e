// Images decoded from files are limited in size before decoding.
#include "gfx/pixels.h"

#include <gtest/gtest.h>

TEST(image_size_allowed, LimitsEachSideAndThePixelCount)
{
    struct size_case {
        int64_t w, h;
        bool allowed;
    };
    const size_case cases[] = {
        {1, 1, true},
        {16384, 1, true},
        {1, 16384, true},
        {16385, 1, false},
        {1, 16385, false},
        {8192, 8192, true},
        {16384, 4096, true},
        {8192, 8193, false},
        {16384, 4097, false},
        {16384, 16384, false},
        {0, 5, false},
        {5, -1, false},
        {INT32_MAX, INT32_MAX, false},
    };
    for (const size_case& c : cases)
        EXPECT_EQ(image_size_allowed(c.w, c.h), c.allowed) << c.w << " x " << c.h;
}
