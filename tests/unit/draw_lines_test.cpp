// Lines: the examples pixel for pixel, a step-by-step reference over many
// small canvases, and endpoints far outside the canvas.
#include "draw_test_support.h"
#include "gfx/draw_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace draw_test;

namespace {

// The plain Bresenham line, step by step: every point of the sequence
// that lies inside is drawn, drawing ends at the first point outside that
// follows a drawn one.
void reference_line(image_view img, int x0, int y0, int x1, int y1, rgba c)
{
    int64_t xs = x0, ys = y0, xe = x1, ye = y1;
    if (y1 < y0)
        std::swap(xs, xe), std::swap(ys, ye);
    if (ye < 0 || ys >= img.height || (xs < 0 && xe < 0) || (xs >= img.width && xe >= img.width))
        return;
    const int64_t dx = std::llabs(xe - xs), dy = ye - ys, sx = xe > xs ? 1 : -1;
    int64_t x = xs, y = ys;
    bool drawn = false;
    auto visit = [&](int64_t px, int64_t py) {
        if (px >= 0 && py >= 0 && px < img.width && py < img.height) {
            blend_pixel(img.at((int)px, (int)py), c);
            drawn = true;
            return true;
        }
        return !drawn;
    };
    if (!visit(x, y))
        return;
    if (dy < dx) {
        int64_t err = 2 * dy - dx;
        for (int64_t i = 0; i < dx; i++) {
            if (err >= 0)
                y++, err += 2 * dy - 2 * dx;
            else
                err += 2 * dy;
            x += sx;
            if (!visit(x, y))
                return;
        }
    } else {
        int64_t err = 2 * dx - dy;
        for (int64_t i = 0; i < dy; i++) {
            if (err >= 0)
                x += sx, err += 2 * dx - 2 * dy;
            else
                err += 2 * dx;
            y++;
            if (!visit(x, y))
                return;
        }
    }
}

// The anti-aliased line as its rules read, skip phase included.
void reference_line_aa(image_view img, int x0, int y0, int x1, int y1, rgba c)
{
    int64_t xs = x0, ys = y0, xe = x1, ye = y1;
    if (y1 < y0)
        std::swap(xs, xe), std::swap(ys, ye);
    const int64_t w = img.width, h = img.height;
    if (ye < 0 || ys >= h)
        return;
    int64_t sx;
    if (xs < xe) {
        if (xs >= w || xe < 0)
            return;
        sx = 1;
    } else {
        if (xe >= w || xs < 0)
            return;
        sx = -1;
    }
    const int64_t dx = std::llabs(xe - xs), dy = ye - ys;
    int64_t err = dx - dy, ed = 1;
    if (dx + dy != 0) {
        const float fx = (float)dx, fy = (float)dy;
        const float sum = fx * fx + fy * fy;
        ed = (int64_t)std::sqrt((double)sum);
    }
    int64_t x = xs, y = ys;
    while (x < 0 || x >= w || y < 0) {
        const int64_t e2 = err;
        if (2 * e2 >= -dx) {
            if (x == xe)
                return;
            err -= dy, x += sx;
        }
        if (2 * e2 <= dy) {
            if (y == ye)
                return;
            err += dx, y++;
        }
    }
    if (y >= h)
        return;
    auto plot = [&](int64_t px, int64_t py, int64_t alpha) {
        ASSERT_TRUE(alpha >= 0 && alpha <= c.a);
        if (px >= 0 && py >= 0 && px < w && py < h)
            blend_pixel(img.at((int)px, (int)py), rgba{c.r, c.g, c.b, (uint8_t)alpha});
    };
    const int64_t a = c.a;
    for (;;) {
        plot(x, y, a - a * std::llabs(err - dx + dy) / ed);
        const int64_t e2 = err, x2 = x;
        if (2 * e2 >= -dx) {
            if (x == xe)
                return;
            if (e2 + dy < ed)
                plot(x, y + 1, a - a * (e2 + dy) / ed);
            err -= dy, x += sx;
            if (x < 0 || x >= w)
                return;
        }
        if (2 * e2 <= dy) {
            if (y == ye)
                return;
            if (dx - e2 < ed)
                plot(x2 + sx, y, a - a * (dx - e2) / ed);
            err += dx, y++;
            if (y >= h)
                return;
        }
    }
}

using line_fn = void (*)(image_view, int, int, int, int, rgba);

struct line_kind {
    const char* name;
    line_fn draw, reference;
};

const line_kind kinds[] = {
    {"line", draw_line, reference_line},
    {"lineAA", draw_line_aa, reference_line_aa},
};

using pixel_list = std::vector<std::pair<int, int>>;

// Columns first..last of one row.
pixel_list row(int y, int first, int last)
{
    pixel_list out;
    for (int x = first; x <= last; x++)
        out.push_back({x, y});
    return out;
}

pixel_list join(std::initializer_list<pixel_list> parts)
{
    pixel_list out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(DrawLine, LightsExactlyTheSequencePointsInside)
{
    struct line_case {
        int w, h, x0, y0, x1, y1;
        pixel_list lit;
    };
    const pixel_list sample = join({row(3, 2, 3), row(4, 4, 5), row(5, 6, 8), row(6, 9, 11), row(7, 12, 13), row(8, 14, 15)});
    const line_case cases[] = {
        {18, 14, 2, 3, 15, 8, sample},
        {18, 14, 15, 8, 2, 3, sample}, // the endpoints swapped
        {18, 14, 5, 5, 5, 5, {{5, 5}}},
        {18, 14, 7, 2, 3, 2, row(2, 3, 7)},
        {18, 14, 4, 6, 4, 2, {{4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}}},
        {20, 6, -100, 5, 50, 8, {}},   // crosses row 5 only left of the canvas
        {20, 6, -5, -5, 10, 10, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {5, 5, 6, 0, -2, 4, {{4, 1}, {3, 2}, {2, 2}, {1, 3}, {0, 3}}}, // ties take the diagonal step
    };
    for (const auto& t : cases) {
        canvas cv(t.w, t.h);
        draw_line(cv.view(), t.x0, t.y0, t.x1, t.y1, white);
        pixel_list want = t.lit;
        std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        EXPECT_EQ(cv.lit(), want) << t.x0 << ',' << t.y0 << " to " << t.x1 << ',' << t.y1;
        EXPECT_TRUE(cv.guards_untouched());
    }
}

TEST(DrawLineAA, GivesTheExampleAlphas)
{
    struct aa_case {
        int x0, y0, x1, y1, alpha;
        std::vector<std::vector<int>> rows; // alphas of the top-left 11 x 4
    };
    const aa_case cases[] = {
        {0, 0, 10, 3, 255,
         {{255, 179, 102, 26, 0, 0, 0, 0, 0, 0, 0},
          {0, 77, 153, 230, 204, 128, 51, 0, 0, 0, 0},
          {0, 0, 0, 0, 51, 128, 204, 230, 153, 77, 0},
          {0, 0, 0, 0, 0, 0, 0, 26, 102, 179, 255}}},
        {0, 0, 10, 3, 100,
         {{100, 70, 40, 10, 0, 0, 0, 0, 0, 0, 0},
          {0, 30, 60, 90, 80, 50, 20, 0, 0, 0, 0},
          {0, 0, 0, 0, 20, 50, 80, 90, 60, 30, 0},
          {0, 0, 0, 0, 0, 0, 0, 10, 40, 70, 100}}},
        {10, 3, 0, 0, 255, // the same line traced from its other end
         {{255, 179, 102, 26, 0, 0, 0, 0, 0, 0, 0},
          {0, 77, 153, 230, 204, 128, 51, 0, 0, 0, 0},
          {0, 0, 0, 0, 51, 128, 204, 230, 153, 77, 0},
          {0, 0, 0, 0, 0, 0, 0, 26, 102, 179, 255}}},
        {2, 1, 2, 1, 255, {{0}, {0, 0, 255, 0}, {0, 0, 0, 0}}},      // a point
        {1, 1, 4, 1, 255, {{0, 0, 0, 0, 0, 0}, {0, 255, 255, 255, 255, 0}, {0, 0, 0, 0, 0, 0}}},
        {1, 2, 1, 0, 255, {{0, 255, 0}, {0, 255, 0}, {0, 255, 0}, {0, 0, 0}}},
    };
    for (const auto& t : cases) {
        canvas cv(12, 5);
        draw_line_aa(cv.view(), t.x0, t.y0, t.x1, t.y1, rgba{255, 255, 255, (uint8_t)t.alpha});
        const auto got = alphas(cv);
        for (size_t y = 0; y < got.size(); y++)
            for (size_t x = 0; x < got[y].size(); x++) {
                const int want = y < t.rows.size() && x < t.rows[y].size() ? t.rows[y][x] : 0;
                EXPECT_EQ(got[y][x], want) << "pixel " << x << ',' << y << " of " << t.x0 << ',' << t.y0 << " to "
                                           << t.x1 << ',' << t.y1 << " alpha " << t.alpha;
            }
    }
}

TEST(DrawLineAA, DiagonalHasSidePixelsOfLengthFourteen)
{
    canvas cv(12, 12);
    draw_line_aa(cv.view(), 0, 0, 10, 10, white);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) {
            const int want = x == y && x <= 10 ? 255 : std::abs(x - y) == 1 && x <= 10 && y <= 10 ? 73 : 0;
            EXPECT_EQ(cv.at(x, y).a, want) << x << ',' << y;
        }
}

// Many random lines on small canvases with random backgrounds, most of
// them crossing the edges, against the step-by-step rules.
TEST(DrawLines, AgreeWithTheStepByStepRules)
{
    std::mt19937 rng(4242);
    for (const auto& kind : kinds) {
        for (int i = 0; i < 6000; i++) {
            // Mostly small canvases; some large enough for long runs of one row or column.
            const unsigned side = i % 40 == 0 ? 300 : 12;
            const int w = 1 + (int)(rng() % side), h = 1 + (int)(rng() % side);
            const int reach = i % 10 == 0 ? 5000 : 3 * std::max(w, h);
            std::uniform_int_distribution<int> coord(-reach, reach + std::max(w, h));
            const int x0 = coord(rng), y0 = coord(rng);
            // Some lines are flat, steep, diagonal or a point on purpose.
            int x1 = coord(rng), y1 = coord(rng);
            switch (i % 7) {
            case 0: y1 = y0; break;
            case 1: x1 = x0; break;
            case 2: y1 = y0 + (x1 - x0); break;
            case 3: x1 = x0, y1 = y0; break;
            default: break;
            }
            const rgba c = random_colour(rng);
            canvas got(w, h);
            got.randomize(rng);
            canvas want = got;
            kind.draw(got.view(), x0, y0, x1, y1, c);
            kind.reference(want.view(), x0, y0, x1, y1, c);
            const std::string diff = first_difference(got, want);
            ASSERT_EQ(diff, "") << kind.name << " on " << w << 'x' << h << " from " << x0 << ',' << y0 << " to " << x1
                                << ',' << y1;
        }
    }
}

// Long lines sloped between 1:6 and 1:1 are walked sixteen points abreast
// from offsets the row kernels work out; each lane must stand where the
// steps do. Lengths around the threshold and every remainder of 16 and of
// a kernel call's 128 points, starts cut by the edges, flat and steep,
// both directions, opaque and translucent.
TEST(DrawLines, LinesWalkedInLanesAgreeWithTheSteps)
{
    std::mt19937 rng(515);
    const int w = 160, h = 120;
    for (int i = 0; i < 3000; i++) {
        const int length = i % 3 == 0 ? 28 + (int)(rng() % 16) : 32 + (int)(rng() % 400);
        const int minor = std::max(1, (int)(length * (1 + rng() % 6) / 6));
        const bool steep = rng() % 2, left = rng() % 2;
        const int dx = steep ? minor : length, dy = steep ? length : minor;
        // Mostly inside, some starting or ending beyond an edge.
        std::uniform_int_distribution<int> at(-60, 220);
        const int x0 = at(rng), y0 = at(rng) - 60;
        const int x1 = left ? x0 - dx : x0 + dx, y1 = y0 + dy;
        rgba c = random_colour(rng);
        if (i % 2 == 0)
            c.a = 255;
        canvas got(w, h);
        got.randomize(rng);
        canvas want = got;
        draw_line(got.view(), x0, y0, x1, y1, c);
        reference_line(want.view(), x0, y0, x1, y1, c);
        ASSERT_EQ(first_difference(got, want), "") << "from " << x0 << ',' << y0 << " to " << x1 << ',' << y1;
    }
}

// Endpoints a million pixels away: the skipped part of the trace is found
// without walking it, and must land on the same pixels as walking does.
TEST(DrawLines, FarEndpointsLandWhereTheStepsWould)
{
    std::mt19937 rng(77);
    for (const auto& kind : kinds) {
        for (int i = 0; i < 40; i++) {
            const int w = 16, h = 12;
            std::uniform_int_distribution<int> far(-1000000, 1000000), in(2, 9);
            // Through an inside point, out to a far point and beyond it on
            // the other side by a random fraction.
            const int px = in(rng), py = in(rng), fx = far(rng), fy = far(rng);
            const int x0 = fx, y0 = fy;
            const int x1 = px - (fx - px) / (1 + (int)(rng() % 5)), y1 = py - (fy - py) / (1 + (int)(rng() % 5));
            canvas got(w, h), want(w, h);
            kind.draw(got.view(), x0, y0, x1, y1, white);
            kind.reference(want.view(), x0, y0, x1, y1, white);
            ASSERT_EQ(first_difference(got, want), "") << kind.name << " from " << x0 << ',' << y0 << " to " << x1 << ','
                                                       << y1;
        }
    }
}

// Endpoints at the 32-bit limits: nothing outside the canvas is touched,
// the call returns at once, and every lit pixel lies on the ideal line;
// lines along a row, a column or the diagonal light exactly those pixels.
TEST(DrawLines, ExtremeEndpointsStayOnTheLine)
{
    const int lo = INT_MIN, hi = INT_MAX, w = 24, h = 18;
    struct extreme {
        int x0, y0, x1, y1;
        pixel_list exact; // when not empty: these with alpha 255 (and no others for line)
    };
    pixel_list diagonal, column;
    for (int k = 0; k < h; k++)
        diagonal.push_back({k, k}), column.push_back({5, k});
    const extreme cases[] = {
        {lo, lo, hi, hi, diagonal}, {lo, 5, hi, 5, row(5, 0, w - 1)}, {5, lo, 5, hi, column},
        {hi, lo, lo, hi, {}}, {lo, 0, hi, 1, {}}, {lo, lo, 10, 10, {}}, {hi, hi, 3, 4, {}},
        {lo, 7, 20, 8, {}}, {-1, lo, 1, hi, {}}, {lo, hi, hi, lo, {}}, {hi, hi, hi, hi, {}},
        {lo, lo, lo, lo, {}}, {lo, 3, lo + 1, 3, {}}, {hi - 7, 2, lo + 3, 9, {}}, {lo, -3, hi, 40, {}},
    };
    for (const auto& kind : kinds) {
        for (const auto& t : cases) {
            canvas cv(w, h);
            kind.draw(cv.view(), t.x0, t.y0, t.x1, t.y1, white);
            EXPECT_TRUE(cv.guards_untouched());
            const long double ax = t.x0, ay = t.y0, dx = (long double)t.x1 - t.x0, dy = (long double)t.y1 - t.y0;
            const long double len = std::sqrt(dx * dx + dy * dy);
            for (auto [x, y] : cv.lit()) {
                const long double dist = len == 0 ? 0 : std::fabs(dx * (y - ay) - dy * (x - ax)) / len;
                EXPECT_LE(dist, 1.5L) << kind.name << " pixel " << x << ',' << y << " from " << t.x0 << ',' << t.y0;
            }
            if (t.exact.empty())
                continue;
            pixel_list want = t.exact;
            std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
            const pixel_list got = cv.lit();
            // The anti-aliased line adds side pixels: its single-precision
            // length of a 2^32-pixel line is not exact, so even a line
            // along a row gets faint ones.
            if (std::string(kind.name) == "line") {
                EXPECT_EQ(got, want) << "from " << t.x0 << ',' << t.y0;
            }
            for (auto [x, y] : want)
                EXPECT_EQ(cv.at(x, y).a, 255) << kind.name << " at " << x << ',' << y << " from " << t.x0 << ',' << t.y0;
        }
    }
}
