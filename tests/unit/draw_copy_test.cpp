// Copy, blend and scale: the blit's refusals and clipping, blending with
// each source pixel's alpha, transfers within one canvas, and the sizes
// of scaled canvases.
#include "draw_test_support.h"
#include "gfx/draw_copy.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using namespace draw_test;

namespace {

// The blit as it reads, pixel by pixel. A copied row is read whole before
// it is written, as a block move would.
void reference_blit(image_view src, int64_t sx, int64_t sy, int64_t sw, int64_t sh, image_view dst, int64_t dx,
                    int64_t dy, blit_mode mode)
{
    if (sw == 0)
        sw = src.width;
    if (sh == 0)
        sh = src.height;
    if (sx < 0 || sy < 0 || sx + sw > src.width || sy + sh > src.height || sw <= 0 || sh <= 0)
        return;
    if (dx < 0)
        sw += dx, sx -= dx, dx = 0;
    if (dy < 0)
        sh += dy, sy -= dy, dy = 0;
    if (sw <= 0 || sh <= 0 || dx >= dst.width || dy >= dst.height)
        return;
    sw = std::min(sw, dst.width - dx);
    sh = std::min(sh, dst.height - dy);
    for (int64_t row = 0; row < sh; row++) {
        std::vector<rgba> line;
        for (int64_t i = 0; i < sw; i++) {
            const uint8_t* s = src.at((int)(sx + i), (int)(sy + row));
            line.push_back(rgba{s[0], s[1], s[2], s[3]});
        }
        for (int64_t i = 0; i < sw; i++) {
            uint8_t* d = dst.at((int)(dx + i), (int)(dy + row));
            if (mode == blit_mode::copy) {
                store_pixel(d, line[i]);
            } else {
                const uint8_t* s = src.at((int)(sx + i), (int)(sy + row)); // read just before drawing
                blend_pixel(d, rgba{s[0], s[1], s[2], s[3]});
            }
        }
    }
}

// A canvas whose pixel (x, y) is (x, y, 7, 255): easy to trace.
canvas numbered(int w, int h)
{
    canvas c(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            c.set(x, y, rgba{(uint8_t)x, (uint8_t)y, 7, 255});
    return c;
}

} // namespace

TEST(Blit, RefusesSourceRectanglesAndClipsTheDestination)
{
    struct blit_case {
        int sx, sy, sw, sh, dx, dy;
        int first_x, first_y; // source pixel landing on the destination origin, or -1
        int count;            // destination pixels written
    };
    // Source 6 x 5, destination 4 x 3.
    const blit_case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 12},    // larger source: the top-left part that fits
        {0, 0, 0, 0, -3, -2, 3, 2, 9},   // from source column 3 and row 2 onward
        {0, 0, 7, 1, 0, 0, -1, -1, 0},   // wider than the source: refused
        {-1, 0, 1, 1, 0, 0, -1, -1, 0},  // starts left of the source: refused
        {2, 2, 0, 0, 0, 0, -1, -1, 0},   // whole size from (2, 2) no longer fits
        {0, 0, 0, 0, 4, 0, -1, -1, 0},   // at the destination width
        {0, 0, 0, 0, 0, 3, -1, -1, 0},   // at the destination height
        {1, 1, 2, 2, 3, 2, -1, -1, 1},   // clipped to one pixel at the bottom-right
        {0, 0, 0, 0, -6, 0, -1, -1, 0},  // moved wholly off to the left
        {INT_MAX, 0, INT_MAX, 1, 0, 0, -1, -1, 0},
        {0, 0, 1, 1, INT_MIN, INT_MIN, -1, -1, 0},
        {0, 0, 0, 0, INT_MAX, INT_MAX, -1, -1, 0},
        {5, 4, INT_MIN, 1, 0, 0, -1, -1, 0},
    };
    for (const auto& t : cases) {
        canvas src = numbered(6, 5), dst(4, 3);
        blit(src.view(), t.sx, t.sy, t.sw, t.sh, dst.view(), t.dx, t.dy, blit_mode::copy);
        EXPECT_EQ(dst.lit().size(), (size_t)t.count) << t.sx << ',' << t.sy << ' ' << t.sw << 'x' << t.sh << " to "
                                                     << t.dx << ',' << t.dy;
        if (t.first_x >= 0) {
            EXPECT_EQ(describe(dst.at(0, 0)), describe(rgba{(uint8_t)t.first_x, (uint8_t)t.first_y, 7, 255}));
        }
        EXPECT_TRUE(dst.guards_untouched());
    }
}

TEST(Blit, UsesEachSourcePixelsOwnAlpha)
{
    struct pixel_case {
        rgba src, dst, copied, blended;
    };
    const pixel_case cases[] = {
        {{255, 0, 0, 128}, {255, 255, 255, 255}, {255, 0, 0, 128}, {253, 126, 126, 255}},
        {{255, 0, 0, 128}, {9, 9, 9, 0}, {255, 0, 0, 128}, {255, 0, 0, 128}},
        {{1, 2, 3, 0}, {255, 1, 128, 255}, {1, 2, 3, 0}, {254, 0, 127, 255}},
        {{1, 2, 3, 0}, {50, 60, 70, 100}, {1, 2, 3, 0}, {50, 60, 70, 100}},
        {{0, 0, 255, 128}, {0, 255, 0, 128}, {0, 0, 255, 128}, {0, 63, 127, 191}},
        {{10, 20, 30, 255}, {50, 60, 70, 100}, {10, 20, 30, 255}, {10, 20, 30, 255}},
    };
    for (const auto& t : cases) {
        for (blit_mode mode : {blit_mode::copy, blit_mode::blend}) {
            canvas src(1, 1), dst(1, 1);
            src.set(0, 0, t.src);
            dst.set(0, 0, t.dst);
            blit(src.view(), 0, 0, 0, 0, dst.view(), 0, 0, mode);
            EXPECT_EQ(describe(dst.at(0, 0)), describe(mode == blit_mode::copy ? t.copied : t.blended))
                << describe(t.src) << " over " << describe(t.dst);
        }
    }
}

// Random rectangles between random canvases, and within one canvas in
// every direction of overlap, against the pixel-by-pixel rule.
TEST(Blit, AgreesWithThePixelRule)
{
    std::mt19937 rng(21);
    for (int i = 0; i < 6000; i++) {
        const blit_mode mode = i % 2 ? blit_mode::copy : blit_mode::blend;
        const bool same = i % 3 == 0;
        const int sw_ = 1 + (int)(rng() % 10), sh_ = 1 + (int)(rng() % 10);
        const int dw = same ? sw_ : 1 + (int)(rng() % 10), dh = same ? sh_ : 1 + (int)(rng() % 10);
        std::uniform_int_distribution<int> pos(-12, 12), size(-2, 11);
        const int sx = pos(rng) / 2 + 3, sy = pos(rng) / 2 + 3, w = size(rng), h = size(rng), dx = pos(rng), dy = pos(rng);
        canvas src(sw_, sh_), dst(dw, dh);
        src.randomize(rng);
        dst.randomize(rng);
        canvas src2 = src, dst2 = dst;
        if (same) {
            blit(src.view(), sx, sy, w, h, src.view(), dx, dy, mode);
            reference_blit(src2.view(), sx, sy, w, h, src2.view(), dx, dy, mode);
            ASSERT_EQ(first_difference(src, src2), "") << "within one canvas, case " << i;
        } else {
            blit(src.view(), sx, sy, w, h, dst.view(), dx, dy, mode);
            reference_blit(src2.view(), sx, sy, w, h, dst2.view(), dx, dy, mode);
            ASSERT_EQ(first_difference(dst, dst2), "") << "case " << i;
        }
    }
}

TEST(Blit, BlendWithinOneCanvasReadsPixelsItHasJustDrawn)
{
    // Blending a row one pixel to the right: each source pixel has
    // already been drawn over by its left neighbour.
    canvas cv(4, 1);
    cv.set(0, 0, rgba{200, 0, 0, 255});
    blit(cv.view(), 0, 0, 3, 1, cv.view(), 1, 0, blit_mode::blend);
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(describe(cv.at(x, 0)), describe(rgba{200, 0, 0, 255})) << x;
}

TEST(Scale, SizesAreRoundedUpInSinglePrecision)
{
    struct size_case {
        int w, h;
        float xs, ys;
        int want_w, want_h; // 0: refused
    };
    const float nan = std::nanf(""), inf = INFINITY;
    const size_case cases[] = {
        {3, 3, 0.5f, 0, 2, 2},       {10, 10, 0.33f, 0, 4, 4}, // 10 x 0.33f is a little above 3.3
        {5, 4, 2, 0, 10, 8},         {5, 4, 1, 3, 5, 12},      {7, 7, 0, 0, 0, 0},
        {7, 7, -1, 0, 0, 0},         {7, 7, 1, -1, 0, 0},      {7, 7, 0.01f, 0, 1, 1},
        {7, 7, nan, 0, 0, 0},        {7, 7, inf, 0, 0, 0},     {7, 7, 1, nan, 0, 0},
        {1, 1, 23170, 0, 23170, 23170}, {1, 1, 23171, 0, 0, 0}, // 4 * w * h must fit 31 bits
        {2, 1, 1e9f, 1, 0, 0},       {100, 100, 1e-30f, 0, 1, 1},
    };
    for (const auto& t : cases) {
        int w = 0, h = 0;
        const bool ok = scaled_size(t.w, t.h, t.xs, t.ys, &w, &h);
        EXPECT_EQ(ok ? w : 0, t.want_w) << t.w << 'x' << t.h << " by " << t.xs << ',' << t.ys;
        EXPECT_EQ(ok ? h : 0, t.want_h) << t.w << 'x' << t.h << " by " << t.xs << ',' << t.ys;
    }
}

TEST(Scale, FiltersEveryChannelAloneWithoutPremultiplying)
{
    // A transparent colour survives resampling unchanged: no channel is
    // weighted by alpha.
    canvas src(5, 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            src.set(x, y, rgba{200, 100, 50, 0});
    canvas up(12, 7), down(2, 2);
    ASSERT_EQ(scale_into(src.view(), up.view()), 0);
    ASSERT_EQ(scale_into(up.view(), down.view()), 0);
    for (const canvas* c : {&up, &down})
        for (int y = 0; y < c->height(); y++)
            for (int x = 0; x < c->width(); x++)
                ASSERT_EQ(describe(c->at(x, y)), describe(rgba{200, 100, 50, 0}));
}
