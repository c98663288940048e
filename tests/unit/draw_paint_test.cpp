// The brush (draw_paint.h) is a second copy of the blend rule, prepared per
// colour: it must give exactly the pixels of blend_pixel.
#include "gfx/draw_paint.h"
#include "gfx/pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using pixel = std::array<uint8_t, 4>;

// Channel values of colours and destinations: the ends, the middle, and
// uneven values that show rounding.
constexpr uint8_t channels[][3] = {{0, 0, 0}, {255, 255, 255}, {200, 17, 128}, {1, 254, 99}};

TEST(Brush, PutGivesTheBlendRuleForEveryAlphaPair)
{
    for (const auto& colour : channels) {
        for (const auto& under : channels) {
            for (unsigned a = 0; a < 256; a++) {
                const rgba c{colour[0], colour[1], colour[2], uint8_t(a)};
                const brush b(c);
                for (unsigned da = 0; da < 256; da++) {
                    pixel want{under[0], under[1], under[2], uint8_t(da)};
                    pixel got = want;
                    blend_pixel(want.data(), c);
                    b.put(got.data());
                    ASSERT_EQ(got, want) << "colour alpha " << a << ", destination alpha " << da
                                         << ", colour " << int(colour[0]) << "/" << int(colour[1]) << "/"
                                         << int(colour[2]) << ", destination " << int(under[0]) << "/"
                                         << int(under[1]) << "/" << int(under[2]);
                }
            }
        }
    }
}

// A span over a row of every destination alpha is blend_pixel on each
// pixel, and leaves the pixels beyond it alone.
TEST(Brush, SpanGivesTheBlendRuleOnEveryPixel)
{
    for (unsigned a : {0u, 1u, 127u, 128u, 254u, 255u}) {
        const rgba c{200, 17, 128, uint8_t(a)};
        uint8_t want[258 * 4], got[258 * 4];
        for (int i = 0; i < 258; i++) {
            const pixel p{uint8_t(i * 7), uint8_t(i * 13), uint8_t(255 - i), uint8_t(i)};
            memcpy(want + i * 4, p.data(), 4);
        }
        memcpy(got, want, sizeof want);
        for (int i = 0; i < 256; i++)
            blend_pixel(want + i * 4, c);
        brush(c).span(got, 256);
        for (int i = 0; i < 258; i++)
            ASSERT_EQ(memcmp(got + i * 4, want + i * 4, 4), 0) << "alpha " << a << ", pixel " << i;
    }
}

} // namespace
