#include "gfx/draw_fill.h"
#include "gfx/draw_math.h"
#include "gfx/draw_paint.h"

#include <algorithm>

void fill_rect(image_view img, int x, int y, int w, int h, rgba c)
{
    if (!clip_rect(img, &x, &y, &w, &h))
        return;
    const brush b(c);
    for (int row = y; row < y + h; row++)
        b.span(img.at(x, row), w);
}

namespace {

// An edge function along one row: value at column `left` and its growth
// per column. Gives the columns of [left, right] where it is >= 0 by
// narrowing [*lo, *hi].
void edge_columns(int128 at_left, int64_t per_column, int64_t left, int64_t* lo, int64_t* hi)
{
    if (per_column == 0) {
        if (at_left < 0)
            *lo = *hi + 1;
        return;
    }
    if (per_column > 0) {
        if (at_left < 0)
            *lo = (int64_t)std::max<int128>(*lo, left + ceil_div(-at_left, per_column));
        return;
    }
    if (at_left < 0) {
        *lo = *hi + 1;
        return;
    }
    *hi = (int64_t)std::min<int128>(*hi, left + floor_div(at_left, -(int128)per_column));
}

} // namespace

// A pixel (x, y) is inside when all three edge functions are >= 0:
//   Ea = (y - y2)(x1 - x2) - (y1 - y2)(x - x2)
//   Eb = (x0 - x1)(y - y1) - (y0 - y1)(x - x1)
//   Ec = (x2 - x0)(y - y0) - (x - x0)(y2 - y0)
// Each is linear along a row, so a row's inside pixels are one run that
// is found with one division per edge and then filled; the products of
// two coordinate differences need 128 bits.
void fill_triangle(image_view img, int x0, int y0, int x1, int y1, int x2, int y2, rgba c)
{
    const int128 turn = (int128)((int64_t)y2 - y0) * ((int64_t)x1 - x0) - (int128)((int64_t)x2 - x0) * ((int64_t)y1 - y0);
    if (turn >= 0) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int64_t min_x = std::min({x0, x1, x2}), max_x = std::max({x0, x1, x2});
    const int64_t min_y = std::min({y0, y1, y2}), max_y = std::max({y0, y1, y2});
    if (min_x >= img.width || min_y >= img.height)
        return;
    const int64_t left = std::max<int64_t>(min_x, 0), right = std::min<int64_t>(max_x, img.width - 1);
    const int64_t top = std::max<int64_t>(min_y, 0), bottom = std::min<int64_t>(max_y, img.height - 1);
    if (left > right || top > bottom)
        return;
    const brush b(c);
    for (int64_t y = top; y <= bottom; y++) {
        const int128 ea = (int128)(y - y2) * ((int64_t)x1 - x2) - (int128)((int64_t)y1 - y2) * (left - x2);
        const int128 eb = (int128)((int64_t)x0 - x1) * (y - y1) - (int128)((int64_t)y0 - y1) * (left - x1);
        const int128 ec = (int128)((int64_t)x2 - x0) * (y - y0) - (int128)(left - x0) * ((int64_t)y2 - y0);
        int64_t lo = left, hi = right;
        edge_columns(ea, (int64_t)y2 - y1, left, &lo, &hi);
        edge_columns(eb, (int64_t)y1 - y0, left, &lo, &hi);
        edge_columns(ec, (int64_t)y0 - y2, left, &lo, &hi);
        if (lo <= hi)
            b.span(img.at((int)lo, (int)y), hi - lo + 1);
    }
}

namespace {

// Where the edge from a to b crosses row y (a.y < y <= b.y or the other
// way round): multiplied first, divided last, truncated toward zero. The
// result lies between a.x and b.x.
int32_t crossing(poly_point a, poly_point b, int64_t y)
{
    const int128 q = div128((int128)((int64_t)b.x - a.x) * (y - a.y), (int64_t)b.y - a.y);
    return (int32_t)(a.x + q);
}

// Any sort gives the same order. Rows usually have a handful of
// crossings, for which an insertion sort is quickest; a row with
// thousands (a polygon of thousands of points) must not take quadratic
// time.
void sort_crossings(int32_t* v, int64_t count)
{
    if (count > 32) {
        std::sort(v, v + count);
        return;
    }
    for (int64_t i = 1; i < count; i++) {
        const int32_t x = v[i];
        int64_t j = i;
        for (; j > 0 && v[j - 1] > x; j--)
            v[j] = v[j - 1];
        v[j] = x;
    }
}

} // namespace

void fill_poly(image_view img, const poly_point* v, int64_t n, int32_t* crossings, rgba c)
{
    if (n < 3)
        return;
    int64_t min_x = v[0].x, max_x = v[0].x, min_y = v[0].y, max_y = v[0].y;
    for (int64_t i = 1; i < n; i++) {
        min_x = std::min<int64_t>(min_x, v[i].x), max_x = std::max<int64_t>(max_x, v[i].x);
        min_y = std::min<int64_t>(min_y, v[i].y), max_y = std::max<int64_t>(max_y, v[i].y);
    }
    const int64_t left = std::max<int64_t>(min_x, 0), right = std::min<int64_t>(max_x, img.width);
    const int64_t end = std::min<int64_t>(max_y, img.height);
    const brush b(c);
    for (int64_t y = std::max<int64_t>(min_y, 0); y < end; y++) {
        int64_t count = 0;
        for (int64_t i = 0, j = n - 1; i < n; j = i++) {
            if ((v[i].y < y && y <= v[j].y) || (v[j].y < y && y <= v[i].y))
                crossings[count++] = crossing(v[i], v[j], y);
        }
        sort_crossings(crossings, count);
        for (int64_t k = 0; k + 1 < count; k += 2) {
            int64_t a = crossings[k], z = crossings[k + 1];
            if (a >= right)
                break;
            if (z <= left)
                continue;
            a = std::max(a, left), z = std::min(z, right);
            b.span(img.at((int)a, (int)y), z - a);
        }
    }
}
