// The conversion from the window buffer's R, G, B, A bytes to the X
// server's B, G, R, X bytes, against the byte rule: random rows of many
// lengths (the vector loop's width and the rest) at unaligned starts, with
// guard bytes past the row that must stay as they were.
#include "platform/present_pixels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(present_pixels, SwapsRedAndBlueOfEveryPixel)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    constexpr size_t guard = 16;
    for (size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 1920, 1921}) {
        for (size_t offset : {0, 1, 3}) {
            std::vector<uint8_t> s(offset + n * 4), d(offset + n * 4 + guard);
            for (auto& b : s)
                b = uint8_t(byte(rng));
            for (auto& b : d)
                b = uint8_t(byte(rng));
            std::vector<uint8_t> want = d;
            for (size_t i = 0; i < n; i++) {
                const uint8_t* p = &s[offset + i * 4];
                uint8_t* q = &want[offset + i * 4];
                q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
            }
            rgba_to_xrgb(d.data() + offset, s.data() + offset, n);
            ASSERT_EQ(d, want) << n << " pixels at offset " << offset;
        }
    }
}

} // namespace
