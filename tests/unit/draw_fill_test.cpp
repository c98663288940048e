// Filled shapes: rectangles, triangles and polygons, pixel for pixel
// against the examples and against per-pixel references, with vertices
// anywhere in the 32-bit range.
#include "draw_test_support.h"
#include "gfx/draw_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

using namespace draw_test;

namespace {

using int128 = __int128;

void reference_fill_rect(image_view img, int x, int y, int w, int h, rgba c)
{
    if (!clip_rect(img, &x, &y, &w, &h))
        return;
    for (int row = y; row < y + h; row++)
        for (int col = x; col < x + w; col++)
            blend_pixel(img.at(col, row), c);
}

// Every pixel of the bounding box tested against the three edge functions.
void reference_triangle(image_view img, int x0, int y0, int x1, int y1, int x2, int y2, rgba c)
{
    const int min_x = std::min({x0, x1, x2}), max_x = std::max({x0, x1, x2});
    const int min_y = std::min({y0, y1, y2}), max_y = std::max({y0, y1, y2});
    if (((int128)y2 - y0) * ((int128)x1 - x0) - ((int128)x2 - x0) * ((int128)y1 - y0) >= 0)
        std::swap(x1, x2), std::swap(y1, y2);
    for (int64_t y = 0; y < img.height; y++)
        for (int64_t x = 0; x < img.width; x++) {
            const int128 ea = (int128)(y - y2) * ((int128)x1 - x2) - (int128)((int128)y1 - y2) * (x - x2);
            const int128 eb = (int128)((int128)x0 - x1) * (y - y1) - (int128)((int128)y0 - y1) * (x - x1);
            const int128 ec = (int128)((int128)x2 - x0) * (y - y0) - (int128)(x - x0) * ((int128)y2 - y0);
            if (ea >= 0 && eb >= 0 && ec >= 0 && x >= min_x && x <= max_x && y >= min_y && y <= max_y)
                blend_pixel(img.at((int)x, (int)y), c);
        }
}

// The polygon rule as it reads: crossings in edge order, a gnome sort,
// pairs filled up to but excluding the right crossing.
void reference_poly(image_view img, const std::vector<poly_point>& v, rgba c)
{
    const int64_t n = (int64_t)v.size();
    if (n < 3)
        return;
    int64_t min_x = INT64_MAX, max_x = INT64_MIN, min_y = INT64_MAX, max_y = INT64_MIN;
    for (auto p : v)
        min_x = std::min<int64_t>(min_x, p.x), max_x = std::max<int64_t>(max_x, p.x),
        min_y = std::min<int64_t>(min_y, p.y), max_y = std::max<int64_t>(max_y, p.y);
    const int64_t left = std::max<int64_t>(min_x, 0), right = std::min<int64_t>(max_x, img.width);
    for (int64_t y = std::max<int64_t>(min_y, 0); y < std::min<int64_t>(max_y, img.height); y++) {
        std::vector<int64_t> xs;
        for (int64_t i = 0, j = n - 1; i < n; j = i++) {
            const int64_t yi = v[i].y, yj = v[j].y, xi = v[i].x, xj = v[j].x;
            if ((yi < y && y <= yj) || (yj < y && y <= yi))
                xs.push_back((int64_t)(xi + (int128)(xj - xi) * (y - yi) / (yj - yi)));
        }
        for (size_t pos = 0; xs.size() >= 2 && pos + 1 < xs.size();) {
            if (xs[pos] > xs[pos + 1]) {
                std::swap(xs[pos], xs[pos + 1]);
                if (pos > 0)
                    pos--;
            } else {
                pos++;
            }
        }
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            int64_t a = xs[k], b = xs[k + 1];
            if (a >= right)
                break;
            if (b <= left)
                continue;
            for (int64_t x = std::max(a, left); x < std::min(b, right); x++)
                blend_pixel(img.at((int)x, (int)y), c);
        }
    }
}

void draw_poly(image_view img, const std::vector<poly_point>& v, rgba c)
{
    std::vector<int32_t> scratch(v.size());
    fill_poly(img, v.data(), (int64_t)v.size(), scratch.data(), c);
}

// Row y lit at columns first..last: the examples list their rows so.
struct row_span {
    int y, first, last;
};

std::vector<std::pair<int, int>> spans(const std::vector<row_span>& rows)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& r : rows)
        for (int x = r.first; x <= r.last; x++)
            out.push_back({x, r.y});
    return out;
}

std::vector<poly_point> points(std::initializer_list<int> xy)
{
    std::vector<poly_point> out;
    for (auto it = xy.begin(); it + 1 < xy.end(); it += 2)
        out.push_back({it[0], it[1]});
    return out;
}

} // namespace

TEST(FillRect, BlendsTheClippedRectangle)
{
    std::mt19937 rng(3);
    struct rect_case {
        int x, y, w, h;
        int count;
    };
    const rect_case cases[] = {
        {-5, -5, 10, 10, 25}, {3, 3, 0, 0, 49}, {10, 0, 5, 5, 0}, {0, 0, 0, 0, 100},
        {8, 8, 100, 100, 4}, {INT_MIN, 0, INT_MAX, 1, 0}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0}, {-1, -1, INT_MIN, 2, 0},
    };
    for (const auto& t : cases) {
        canvas got(10, 10);
        fill_rect(got.view(), t.x, t.y, t.w, t.h, white);
        EXPECT_EQ(got.lit().size(), (size_t)t.count) << t.x << ',' << t.y << ' ' << t.w << 'x' << t.h;
        // Translucent colours over mixed backgrounds, against a per-pixel
        // blend of the same rectangle.
        for (int i = 0; i < 8; i++) {
            const rgba c = random_colour(rng);
            canvas a(10, 10);
            a.randomize(rng);
            canvas b = a;
            fill_rect(a.view(), t.x, t.y, t.w, t.h, c);
            reference_fill_rect(b.view(), t.x, t.y, t.w, t.h, c);
            ASSERT_EQ(first_difference(a, b), "") << describe(c);
        }
    }
}

TEST(FillRect, TransparentColourDarkensOnlyOpaquePixels)
{
    canvas cv(2, 1);
    cv.set(0, 0, rgba{255, 1, 128, 255});
    cv.set(1, 0, rgba{255, 1, 128, 100});
    fill_rect(cv.view(), 0, 0, 0, 0, rgba{0, 0, 0, 0});
    EXPECT_EQ(describe(cv.at(0, 0)), describe(rgba{254, 0, 127, 255}));
    EXPECT_EQ(describe(cv.at(1, 0)), describe(rgba{255, 1, 128, 100}));
}

TEST(FillTriangle, FillsTheExampleRows)
{
    struct tri_case {
        int v[6];
        std::vector<row_span> rows;
    };
    const std::vector<row_span> sample = {{2, 2, 2}, {3, 3, 7}, {4, 3, 12}, {5, 4, 10}, {6, 4, 9},
                                          {7, 4, 8}, {8, 5, 7}, {9, 5, 6}, {10, 5, 5}};
    const tri_case cases[] = {
        {{2, 2, 12, 4, 5, 10}, sample},
        {{5, 10, 12, 4, 2, 2}, sample}, // the other order
        {{12, 4, 2, 2, 5, 10}, sample},
        {{1, 1, 10, 1, 5, 1}, {{1, 1, 10}}}, // collinear: the segment
        {{3, 3, 3, 3, 3, 3}, {{3, 3, 3}}},   // a point
    };
    const rgba colour = {10, 200, 30, 255};
    for (const auto& t : cases) {
        canvas cv(14, 12);
        fill_triangle(cv.view(), t.v[0], t.v[1], t.v[2], t.v[3], t.v[4], t.v[5], colour);
        EXPECT_EQ(cv.lit(), spans(t.rows)) << t.v[0] << ',' << t.v[1] << ' ' << t.v[2] << ',' << t.v[3];
        for (auto [x, y] : cv.lit())
            ASSERT_EQ(describe(cv.at(x, y)), describe(colour));
    }
}

// Random triangles, many crossing the edges or reaching far outside,
// against the edge functions evaluated at every pixel.
TEST(FillTriangle, AgreesWithThePerPixelRule)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 6000; i++) {
        const int w = 1 + (int)(rng() % 14), h = 1 + (int)(rng() % 14);
        const int reach = i % 10 == 0 ? INT_MAX / 2 : i % 10 == 1 ? 100000 : 2 * std::max(w, h);
        std::uniform_int_distribution<int> coord(-reach, reach + std::max(w, h));
        int v[6];
        for (int& c : v)
            c = i % 50 == 0 ? (rng() % 2 ? INT_MIN : INT_MAX) : coord(rng);
        if (i % 18 == 0) // two vertices the same: a segment
            v[4] = v[2], v[5] = v[3];
        if (i % 18 == 9) // a vertex halfway along the opposite side
            v[4] = (int)(((int64_t)v[0] + v[2]) / 2), v[5] = (int)(((int64_t)v[1] + v[3]) / 2);
        const rgba c = random_colour(rng);
        canvas got(w, h);
        got.randomize(rng);
        canvas want = got;
        fill_triangle(got.view(), v[0], v[1], v[2], v[3], v[4], v[5], c);
        reference_triangle(want.view(), v[0], v[1], v[2], v[3], v[4], v[5], c);
        ASSERT_EQ(first_difference(got, want), "") << w << 'x' << h << " triangle " << v[0] << ',' << v[1] << ' ' << v[2]
                                                   << ',' << v[3] << ' ' << v[4] << ',' << v[5];
    }
}

TEST(FillPoly, FillsTheExampleRows)
{
    struct poly_case {
        std::vector<poly_point> v;
        std::vector<row_span> rows;
    };
    const poly_case cases[] = {
        {points({2, 2, 10, 2, 10, 8, 2, 8}), {{3, 2, 9}, {4, 2, 9}, {5, 2, 9}, {6, 2, 9}, {7, 2, 9}}},
        {points({2, 2, 12, 4, 5, 10}), {{3, 2, 6}, {4, 2, 11}, {5, 3, 9}, {6, 3, 8}, {7, 3, 7}, {8, 4, 6}, {9, 4, 5}}},
        {points({1, 1, 4, 1}), {}},                 // two points
        {points({1, 5, 9, 5, 4, 5, 12, 5}), {}},    // all on one row
        // Crossing edges: an hourglass whose waist row has two equal
        // crossings and so nothing to fill.
        {points({0, 0, 6, 0, 0, 6, 6, 6}), {{1, 1, 4}, {2, 2, 3}, {4, 2, 3}, {5, 1, 4}}},
    };
    for (const auto& t : cases) {
        canvas cv(14, 12);
        draw_poly(cv.view(), t.v, white);
        auto want = spans(t.rows);
        std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        EXPECT_EQ(cv.lit(), want) << t.v.size() << " points from " << t.v[0].x << ',' << t.v[0].y;
    }
}

// Random polygons (some with crossing edges, some with far vertices or
// many points) against the rule as it reads.
TEST(FillPoly, AgreesWithTheRowRule)
{
    std::mt19937 rng(12);
    for (int i = 0; i < 4000; i++) {
        const int w = 1 + (int)(rng() % 14), h = 1 + (int)(rng() % 14);
        const int reach = i % 10 == 0 ? INT_MAX : i % 10 == 1 ? 100000 : 2 * std::max(w, h);
        std::uniform_int_distribution<int64_t> coord(-(int64_t)reach, (int64_t)reach);
        std::vector<poly_point> v(3 + rng() % (i % 20 == 0 ? 200 : 8));
        for (auto& p : v)
            p = {(int32_t)coord(rng), (int32_t)coord(rng)};
        const rgba c = random_colour(rng);
        canvas got(w, h);
        got.randomize(rng);
        canvas want = got;
        draw_poly(got.view(), v, c);
        reference_poly(want.view(), v, c);
        ASSERT_EQ(first_difference(got, want), "") << w << 'x' << h << ", " << v.size() << " points from " << v[0].x
                                                   << ',' << v[0].y;
    }
}

// Thousands of points, every edge crossing every row of the canvas from
// the 32-bit limits. The crossings of rising and falling edges truncate
// differently (2k + 1 and 2k + 2), so three columns in four are filled.
TEST(FillPoly, ThousandsOfFarPoints)
{
    std::vector<poly_point> zigzag;
    for (int k = 0; k < 5000; k++)
        zigzag.push_back({k * 2, k % 2 ? INT_MIN : INT_MAX});
    canvas got(64, 48), want(64, 48);
    draw_poly(got.view(), zigzag, white);
    reference_poly(want.view(), zigzag, white);
    ASSERT_EQ(first_difference(got, want), "");
    int lit_in_row = 0;
    for (int x = 0; x < 64; x++)
        lit_in_row += got.at(x, 20).a != 0;
    EXPECT_EQ(lit_in_row, 48);
}
