// Circles: the examples pixel for pixel, the trace helpers against the
// walked trace, a step-by-step reference over many small canvases, and
// radii far beyond the canvas.
#include "draw_test_support.h"
#include "gfx/draw_circles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <vector>

using namespace draw_test;

namespace {

// Works in 64-bit coordinates, so points computed from centres and radii near the 32-bit limits
// are tested before any narrowing to int.
bool inside(image_view img, int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < img.width && y < img.height; }

// True when nothing can be drawn: a radius of zero or below, or a bounding square wholly off one
// side. For example, on an 11-wide canvas with xm = 5 and r = 3, xm - r = 2 is not >= 11, so the
// circle is kept. The 64-bit sums cannot overflow even for INT_MAX radii.
bool misses(image_view img, int64_t xm, int64_t ym, int64_t r)
{
    return r <= 0 || xm + r < 0 || ym + r < 0 || xm - r >= img.width || ym - r >= img.height;
}

// Reports whether the pixel landed. The anti-aliased reference uses the result to decide which
// side pixels to draw, and the cast to int is reached only after the bounds check.
bool plot(image_view img, int64_t x, int64_t y, rgba c)
{
    if (!inside(img, x, y))
        return false;
    blend_pixel(img.at((int)x, (int)y), c);
    return true;
}

// The midpoint outline as its rules read, every step walked.
void reference_circle(image_view img, int xm, int ym, int r, rgba c)
{
    if (misses(img, xm, ym, r))
        return;
    // The walk runs x from -r up towards 0 and y up from 0, plotting the same step in four
    // quadrants, each rotated a quarter turn. For r = 1: x = -1, y = 0, err = 0 plots the four
    // neighbours of the centre; then e = 0 <= y gives y = 1, err = 3, and e = 0 > x gives x = 0,
    // which ends the loop. That is the radius-1 diamond in the examples.
    int64_t x = -r, y = 0, err = 2 - 2 * (int64_t)r;
    do {
        plot(img, xm - x, ym + y, c);
        plot(img, xm - y, ym - x, c);
        plot(img, xm + x, ym - y, c);
        plot(img, xm + y, ym + x, c);
        // The error from before the y step is kept, because the x test needs both it and the
        // updated err.
        const int64_t e = err;
        if (e <= y)
            y++, err += 2 * y + 1;
        if (e > x || err > y)
            x++, err += 2 * x + 1;
    } while (x < 0);
}

void reference_circle_aa(image_view img, int xm, int ym, int r, rgba c)
{
    if (misses(img, xm, ym, r))
        return;
    int64_t x = -r, y = 0, err = 2 - 2 * (int64_t)r;
    // R = 1 - err = 2r - 1 scales the distance error to 0..255. For r = 1, R = 1 and the first
    // main pixel gets i = |0 + 2 - 2| = 0.
    const int64_t R = 1 - err;
    auto colour = [&](int64_t alpha) { return rgba{c.r, c.g, c.b, (uint8_t)alpha}; };
    do {
        const int64_t i = 255 * std::llabs(err - 2 * (x + y) - 2) / R;
        EXPECT_LE(i, 255);
        // With full alpha and i = 0 this gives 255 * 255 / 256 = 254. That is why full-strength
        // anti-aliased pixels are 'M' in the examples and never 255.
        const rgba main = colour(c.a * (255 - i) / 256);
        // A side pixel is drawn only next to a main pixel that landed. A clipped main pixel
        // therefore takes its side pixel with it, even when that side pixel is on the canvas.
        const bool drawn[4] = {plot(img, xm - x, ym + y, main), plot(img, xm - y, ym - x, main),
                               plot(img, xm + x, ym - y, main), plot(img, xm + y, ym + x, main)};
        // The pre-step err and x are kept because the second test and its side pixels must use the
        // values from before the x step. In the plain walk, the order of the two tests is the
        // other way round.
        const int64_t e2 = err, x2 = x;
        if (err + y > 0) {
            // The intensity is computed before x moves. When it exceeds 255, the side pixel would
            // get a negative alpha, so it is skipped.
            const int64_t i = 255 * (err - 2 * x - 1) / R;
            if (i <= 255) {
                const rgba side = colour((255 - i) * c.a / 256);
                if (drawn[0]) plot(img, xm - x, ym + y + 1, side);
                if (drawn[1]) plot(img, xm - y - 1, ym - x, side);
                if (drawn[2]) plot(img, xm + x, ym - y - 1, side);
                if (drawn[3]) plot(img, xm + y + 1, ym + x, side);
            }
            x++, err += 2 * x + 1;
        }
        if (e2 + x <= 0) {
            // For r = 1 the first step gives i = 255 * 3 / 1 = 765, so no side pixel is drawn, but
            // y still advances.
            const int64_t i = 255 * (2 * y + 3 - e2) / R;
            if (i <= 255) {
                const rgba side = colour((255 - i) * c.a / 256);
                if (drawn[0]) plot(img, xm - x2 - 1, ym + y, side);
                if (drawn[1]) plot(img, xm - y, ym - x2 - 1, side);
                if (drawn[2]) plot(img, xm + x2 + 1, ym - y, side);
                if (drawn[3]) plot(img, xm + y, ym + x2 + 1, side);
            }
            y++, err += 2 * y + 1;
        }
    } while (x < 0);
}

// Every pixel of the bounding square tested on its own.
void reference_fill_circle(image_view img, int xm, int ym, int r, rgba c)
{
    if (misses(img, xm, ym, r))
        return;
    // With r = 1 the bound below is 0, and no offset has a squared distance under 0. So the single
    // centre pixel has to be plotted here, as the radius-1 example shows.
    if (r == 1) {
        plot(img, xm, ym, c);
        return;
    }
    // The bound is the strict test dx² + dy² < r² - 1. For r = 3 it is 8: offset (2, 1) gives 5
    // and is in, while (2, 2) gives 8 and is out, giving the 3-wide top row of the example. The
    // work is done in 128 bits because offsets of about 2^32 square past 64 bits.
    const __int128 bound = (__int128)r * r - 1;
    // The loop covers the canvas rather than the bounding square, so the cost depends only on the
    // canvas size, whatever the radius.
    for (int64_t y = 0; y < img.height; y++)
        for (int64_t x = 0; x < img.width; x++) {
            const __int128 dx = x - (int64_t)xm, dy = y - (int64_t)ym;
            if (dx >= -r && dx <= r && dy >= -r && dy <= r && dx * dx + dy * dy < bound)
                plot(img, x, y, c);
        }
}

using circle_fn = void (*)(image_view, int, int, int, rgba);

// Pairs a drawing function with its reference and a name for failure messages. The comparison
// tests loop over all three entries.
struct circle_kind_case {
    const char* name;
    circle_fn draw, reference;
};

const circle_kind_case kinds[] = {
    {"circle", draw_circle, reference_circle},
    {"circleAA", draw_circle_aa, reference_circle_aa},
    {"fill_circle", fill_circle, reference_fill_circle},
};

// A canvas picture: '.' for alpha 0, else a letter per alpha value as
// given by the legend, for the examples.
std::vector<std::string> picture(const canvas& cv, const std::map<int, char>& legend)
{
    std::vector<std::string> rows;
    for (int y = 0; y < cv.height(); y++) {
        std::string s;
        for (int x = 0; x < cv.width(); x++) {
            const int a = cv.at(x, y).a;
            // An alpha missing from the legend prints as '?', so an unexpected blend level shows
            // up in the failing picture.
            s += a == 0 ? '.' : legend.count(a) ? legend.at(a) : '?';
        }
        rows.push_back(s);
    }
    return rows;
}

} // namespace

TEST(DrawCircles, DrawTheExamplePictures)
{
    struct example {
        circle_fn draw;
        int r;
        std::vector<std::string> rows; // an 11 x 11 canvas, centre (5, 5)
    };
    // 254 is the full-strength anti-aliased main pixel (see the reference). The other two entries
    // are the side-pixel levels expected in the radius-3 picture.
    const std::map<int, char> legend = {{255, '#'}, {254, 'M'}, {203, 'o'}, {50, '-'}};
    const example examples[] = {
        {draw_circle, 3,
         {"...........", "...........", "....###....", "...#...#...", "..#.....#..", "..#.....#..",
          "..#.....#..", "...#...#...", "....###....", "...........", "..........."}},
        {draw_circle, 1,
         {"...........", "...........", "...........", "...........", ".....#.....", "....#.#....",
          ".....#.....", "...........", "...........", "...........", "..........."}},
        {draw_circle_aa, 1,
         {"...........", "...........", "...........", "...........", ".....M.....", "....M.M....",
          ".....M.....", "...........", "...........", "...........", "..........."}},
        {draw_circle_aa, 3,
         {"...........", "...........", "...-oMo-...", "..-o...o-..", "..o.....o..", "..M.....M..",
          "..o.....o..", "..-o...o-..", "...-oMo-...", "...........", "..........."}},
        {fill_circle, 1,
         {"...........", "...........", "...........", "...........", "...........", ".....#.....",
          "...........", "...........", "...........", "...........", "..........."}},
        {fill_circle, 2,
         {"...........", "...........", "...........", "...........", "....###....", "....###....",
          "....###....", "...........", "...........", "...........", "..........."}},
        {fill_circle, 3,
         {"...........", "...........", "...........", "....###....", "...#####...", "...#####...",
          "...#####...", "....###....", "...........", "...........", "..........."}},
        {fill_circle, 4,
         {"...........", "...........", "...#####...", "..#######..", "..#######..", "..#######..",
          "..#######..", "..#######..", "...#####...", "...........", "..........."}},
    };
    for (const auto& e : examples) {
        canvas cv(11, 11);
        e.draw(cv.view(), 5, 5, e.r, white);
        EXPECT_EQ(picture(cv, legend), e.rows) << "radius " << e.r;
    }
}

TEST(DrawCircles, ExampleAlphasOfLargerAntiAliasedCircle)
{
    // (12, 12), (4, 12), (4, 4) and (12, 4) are main pixels of the trace.
    canvas cv(17, 17);
    draw_circle_aa(cv.view(), 8, 8, 6, white);
    // The four points are the same trace step rotated by quarter turns, so all four get the same
    // alpha.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{12, 12}, {4, 12}, {4, 4}, {12, 4}})
        EXPECT_EQ(cv.at(x, y).a, 162) << x << ',' << y;
}

TEST(DrawCircles, NothingForRadiusZeroOrBelow)
{
    for (const auto& kind : kinds)
        for (int r : {0, -1, INT_MIN}) {
            canvas cv(9, 9);
            kind.draw(cv.view(), 4, 4, r, white);
            EXPECT_TRUE(cv.lit().empty()) << kind.name << " radius " << r;
        }
}

// The helpers that find points of the trace without walking it, against
// the walked trace: every row's and every column's first point.
TEST(CircleTrace, FindsTheFirstPointOfEveryRowAndColumn)
{
    std::vector<int64_t> radii;
    for (int64_t r = 1; r <= 400; r++)
        radii.push_back(r);
    // Radii whose diagonal point is the exception of the plain trace
    // (2X^2 - X + 1 = r^2), and some large ones.
    for (int64_t r : {134, 373, 4552, 12671, 100003, 1234567})
        radii.push_back(r);
    for (int kind_index = 0; kind_index < 2; kind_index++) {
        const circle_kind kind = kind_index ? circle_kind::anti_aliased : circle_kind::plain;
        for (int64_t r : radii) {
            // A walked X runs from r down to 1, because the loop stops once x reaches 0. Each row
            // records the first X met, which is its largest, and each column records the first y
            // met, which is its smallest.
            std::vector<int64_t> row_first(r + 3, -1), column_first(r + 2, -1);
            int64_t x = -r, y = 0, err = 2 - 2 * r, last_y = 0;
            do {
                // Every walked point must also be reported by the closed-form membership test.
                ASSERT_TRUE(circle_trace_has(kind, r, -x, y)) << "r " << r << " X " << -x << " y " << y;
                if (row_first[y] < 0)
                    row_first[y] = -x;
                if (column_first[-x] < 0)
                    column_first[-x] = y;
                last_y = y;
                const int64_t e = err;
                // The two branches copy the step orders of reference_circle and
                // reference_circle_aa. The anti-aliased one tests x first.
                if (kind == circle_kind::plain) {
                    if (e <= y)
                        y++, err += 2 * y + 1;
                    if (e > x || err > y)
                        x++, err += 2 * x + 1;
                } else {
                    if (err + y > 0)
                        x++, err += 2 * x + 1;
                    if (e + x <= 0)
                        y++, err += 2 * y + 1;
                }
            } while (x < 0);
            for (int64_t row = 0; row <= r + 1; row++) {
                int64_t X = -1;
                const bool found = circle_trace_row_start(kind, r, row, &X);
                // Rows beyond the last walked y must report no start; found ? X : -1 puts both
                // outcomes on one scale.
                ASSERT_EQ(found ? X : -1, row <= last_y ? row_first[row] : -1) << "r " << r << " row " << row;
            }
            for (int64_t column = 1; column <= r; column++) {
                int64_t Y = -1;
                // Every column from 1 to r is crossed by the trace, so each one must have a start.
                ASSERT_TRUE(circle_trace_column_start(kind, r, column, &Y));
                ASSERT_EQ(Y, column_first[column]) << "r " << r << " column " << column;
            }
        }
    }
}

// Many random circles on small canvases with random backgrounds, most of
// them crossing the edges, against the step-by-step rules; so the
// whole-circle-inside path and the clipped path give the same pixels.
TEST(DrawCircles, AgreeWithTheStepByStepRules)
{
    // The fixed seed makes a failing case reproducible from its printed parameters.
    std::mt19937 rng(99);
    for (const auto& kind : kinds) {
        for (int i = 0; i < 5000; i++) {
            const int w = 1 + (int)(rng() % 14), h = 1 + (int)(rng() % 14);
            const int big = std::max(w, h);
            // The centres range from -2·big to 3·big, so most circles cross or miss the canvas
            // edges.
            std::uniform_int_distribution<int> centre(-2 * big, 3 * big);
            const int r = i % 8 == 0 ? (int)(rng() % 3000) : (int)(rng() % (2 * big + 2));
            int xm = centre(rng), ym = centre(rng);
            // The ring's rightmost point, xm + r, falls within a couple of columns of the canvas,
            // so the arc crosses it near the middle rows.
            if (i % 8 == 0) // a large ring through the canvas
                xm = (int)(rng() % w) - r + (int)(rng() % 3), ym = (int)(rng() % h) + (int)(rng() % 5) - 2;
            const rgba c = random_colour(rng);
            canvas got(w, h);
            got.randomize(rng);
            // Both canvases start from the same random background, so the two functions' blending
            // is compared too.
            canvas want = got;
            kind.draw(got.view(), xm, ym, r, c);
            kind.reference(want.view(), xm, ym, r, c);
            ASSERT_EQ(first_difference(got, want), "")
                << kind.name << " on " << w << 'x' << h << " centre " << xm << ',' << ym << " radius " << r;
        }
    }
}

// Rings of a few million pixels crossing a small canvas at every side and
// corner: what the trace helpers skip must land on the pixels that the
// walked trace draws.
TEST(DrawCircles, HugeRingsCrossTheCanvasWhereTheStepsWould)
{
    const int w = 20, h = 16;
    std::mt19937 rng(5);
    for (const auto& kind : kinds) {
        for (int64_t r : {1000003, 2097152}) {
            // The first four centres put the ring's rightmost point at (7, 8), its leftmost at
            // (14, 3), its largest y at (10, 4) and its smallest y at (6, 7).
            const int64_t pos[][2] = {{-r + 7, 8}, {w - 1 + r - 5, 3}, {10, -r + 4}, {6, h + r - 9},
                                      {-r / 2, -r / 2}, {w + r / 2, h + r / 2}, {10 - r, 8 - 3}};
            for (const auto& p : pos) {
                canvas got(w, h);
                got.randomize(rng);
                canvas want = got;
                kind.draw(got.view(), (int)p[0], (int)p[1], (int)r, white);
                kind.reference(want.view(), (int)p[0], (int)p[1], (int)r, white);
                ASSERT_EQ(first_difference(got, want), "") << kind.name << " centre " << p[0] << ',' << p[1] << " radius " << r;
            }
        }
    }
}

// Centres and radii at the 32-bit limits: nothing outside the canvas is
// touched, the call returns at once, and lit pixels lie on the ring (or
// in the disc).
TEST(DrawCircles, ExtremeCentresAndRadiiStayOnTheRing)
{
    const int lo = INT_MIN, hi = INT_MAX, w = 24, h = 18;
    struct extreme {
        int xm, ym, r;
    };
    const extreme cases[] = {
        {lo, 9, hi}, {hi, 9, hi}, {12, lo, hi}, {12, hi, hi}, {0, 0, hi}, {-hi + 10, 9, hi},
        {hi, hi, hi}, {lo, lo, hi}, {lo / 2, lo / 2, hi}, {12, 9, hi}, {hi - 5, 9, 10}, {lo, lo, 1},
        {5, 9, 2147483600}, {-1518500249, -1518500249, hi},
    };
    for (const auto& kind : kinds) {
        for (const auto& t : cases) {
            canvas cv(w, h);
            kind.draw(cv.view(), t.xm, t.ym, t.r, white);
            // The guard area around the image must still hold what it held before the call.
            EXPECT_TRUE(cv.guards_untouched());
            for (auto [x, y] : cv.lit()) {
                const long double dx = (long double)x - t.xm, dy = (long double)y - t.ym;
                const long double d = std::sqrt(dx * dx + dy * dy);
                // A filled disc lights only pixels strictly inside r. A ring may stray up to 1.5
                // pixels from the true circle.
                if (kind.draw == fill_circle)
                    EXPECT_LT(d, t.r) << kind.name;
                else
                    EXPECT_LE(std::fabs(d - t.r), 1.5L) << kind.name << " pixel " << x << ',' << y << " centre " << t.xm
                                                        << ',' << t.ym;
            }
        }
    }
    // A ring through the middle of the canvas is drawn there, whatever its
    // size: one pixel in each row it crosses steeply.
    for (int64_t r : {int64_t(1) << 20, int64_t(1) << 30, int64_t(hi)}) {
        canvas cv(w, h);
        // The rightmost point lies at column 10 of row 9. At these radii the ring is nearly
        // vertical over 18 rows, so it lights exactly one pixel per row, in column 10.
        draw_circle(cv.view(), (int)(10 - r), 9, (int)r, white);
        for (int y = 0; y < h; y++)
            EXPECT_EQ(cv.at(10, y).a, 255) << "radius " << r << " row " << y;
        EXPECT_EQ(cv.lit().size(), (size_t)h) << "radius " << r;
    }
}

TEST(FillCircle, HugeDiscCoversTheCanvas)
{
    canvas cv(16, 12);
    // The centre is about 2^30 to the left, well within INT_MAX, so every pixel of the canvas lies
    // inside the disc.
    fill_circle(cv.view(), INT_MIN / 2, 5, INT_MAX, rgba{1, 2, 3, 255});
    EXPECT_EQ(cv.lit().size(), 16u * 12u);
    EXPECT_TRUE(cv.guards_untouched());
}
