// Every drawing function with arguments drawn from the extremes (the
// 32-bit limits, values next to the canvas edges, zero and one): nothing
// outside the canvas may be touched, nothing may overflow (the sanitizer
// build checks that) and every call must return promptly.
#include "draw_test_support.h"
#include "gfx/draw_circles.h"
#include "gfx/draw_copy.h"
#include "gfx/draw_fill.h"
#include "gfx/draw_lines.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace draw_test;

TEST(DrawStress, ExtremeArgumentsTouchOnlyTheCanvas)
{
    const int w = 7, h = 5;
    const int pool[] = {INT_MIN, INT_MIN + 1, INT_MIN / 2, -65536, -w, -1, 0, 1, 2, h - 1, h, w - 1, w,
                        65536, INT_MAX / 2, INT_MAX - 1, INT_MAX};
    std::mt19937 rng(1);
    auto pick = [&] { return pool[rng() % (sizeof pool / sizeof pool[0])]; };
    canvas cv(w, h), other(3, 4);
    for (int i = 0; i < 20000; i++) {
        const rgba c = random_colour(rng);
        const image_view img = cv.view();
        draw_line(img, pick(), pick(), pick(), pick(), c);
        draw_line_aa(img, pick(), pick(), pick(), pick(), c);
        draw_circle(img, pick(), pick(), pick(), c);
        draw_circle_aa(img, pick(), pick(), pick(), c);
        fill_circle(img, pick(), pick(), pick(), c);
        fill_rect(img, pick(), pick(), pick(), pick(), c);
        fill_triangle(img, pick(), pick(), pick(), pick(), pick(), pick(), c);
        std::vector<poly_point> poly(3 + rng() % 6);
        for (auto& p : poly)
            p = {pick(), pick()};
        std::vector<int32_t> scratch(poly.size());
        fill_poly(img, poly.data(), (int64_t)poly.size(), scratch.data(), c);
        const blit_mode mode = i % 2 ? blit_mode::copy : blit_mode::blend;
        blit(other.view(), pick(), pick(), pick(), pick(), img, pick(), pick(), mode);
        blit(img, pick(), pick(), pick(), pick(), other.view(), pick(), pick(), mode);
        blit(img, pick(), pick(), pick(), pick(), img, pick(), pick(), mode);
        int sw = 0, sh = 0;
        const bool ok = scaled_size(w, h, (float)pick() / 7.0f, (float)pick(), &sw, &sh);
        EXPECT_TRUE(!ok || canvas_bytes(sw, sh) > 0) << sw << 'x' << sh;
    }
    EXPECT_TRUE(cv.guards_untouched());
    EXPECT_TRUE(other.guards_untouched());
}
