#include "gfx/draw_circles.h"
#include "gfx/draw_math.h"
#include "gfx/draw_paint.h"

#include <algorithm>
#include <cstdlib>

// How the traces look. Both outlines step from (X, y) = (r, 0) towards
// (1, r) by an error term err = (1 - X)^2 + (y + 1)^2 - r^2. Their points
// are the union of a row curve (one point in each row) and a column curve
// (one point in each column):
//   plain:        row curve X = largest k with k(k - 1) < r^2 - y^2,
//                 column curve y = largest k with k(k - 1) < r^2 - X^2,
//                 except the diagonal point X = y when 2X^2 - X + 1 = r^2;
//   anti-aliased: row curve X = 1 + isqrt(r^2 + 1 - y^2 - y) (and X = r
//                 in row 0), column curve y = isqrt(r^2 - X^2 + X).
// This follows from the step tests. Where the trace is steep, every step
// goes down a row, and also left when (X - 1/2, y + 1) lies outside the
// radius sqrt(r^2 - 3/4) (plain) or (X - 1, y + 3/2) outside
// sqrt(r^2 + 5/4) (anti-aliased); where it is flat, every step goes left a
// column, and also down under the mirrored tests ((X - 1, y + 1/2) against
// sqrt(r^2 - 3/4), (X - 3/2, y + 1) against sqrt(r^2 + 1/4)). Solving the
// tests for each row and each column gives the curves. They were checked
// against the walked trace for every radius up to 40,000 and for sampled
// radii up to 2 * 10^7; the unit tests repeat that for many radii.

namespace {

// Largest k >= 1 with k(k - 1) < d, or -1 when d <= 0.
int64_t largest_below(int128 d)
{
    if (d <= 0)
        return -1;
    const int64_t s = isqrt(d);
    return (int128)s * (s + 1) < d ? s + 1 : s;
}

int64_t row_curve(circle_kind kind, int64_t r, int64_t y)
{
    const int128 r2 = (int128)r * r, y2 = (int128)y * y;
    if (kind == circle_kind::plain)
        return largest_below(r2 - y2);
    if (y == 0)
        return r;
    const int128 d = r2 + 1 - y2 - y;
    return d < 0 ? -1 : 1 + isqrt(d);
}

int64_t column_curve(circle_kind kind, int64_t r, int64_t X)
{
    const int128 d = (int128)r * r - (int128)X * X;
    if (kind == circle_kind::plain)
        return largest_below(d);
    return d + X < 0 ? -1 : isqrt(d + X);
}

// Smallest y >= 0 whose row curve point is at most X (the row curve never
// grows with y).
int64_t first_row_at_most(circle_kind kind, int64_t r, int64_t X)
{
    const int128 r2 = (int128)r * r, x2 = (int128)X * X;
    int64_t y;
    if (kind == circle_kind::plain) {
        // largest_below(r^2 - y^2) <= X  <=>  y^2 >= r^2 - X^2 - X
        const int128 t = r2 - x2 - X;
        y = t <= 0 ? 0 : isqrt(t - 1) + 1;
    } else if (X >= r) {
        y = 0; // row 0 holds only (r, 0)
    } else {
        // 1 + isqrt(r^2 + 1 - y^2 - y) <= X  <=>  y(y + 1) >= r^2 + 2 - X^2
        const int128 t = r2 + 2 - x2;
        y = t <= 0 ? 0 : isqrt(t);
        while (y > 0 && (int128)(y - 1) * y >= t)
            y--;
        while ((int128)y * (y + 1) < t)
            y++;
        y = std::max<int64_t>(y, 1);
    }
    return y;
}

// Largest X >= 1 whose column curve point is at least y.
int64_t last_column_at_least(circle_kind kind, int64_t r, int64_t y)
{
    const int128 d = (int128)r * r - (int128)y * y;
    if (kind == circle_kind::plain) // y(y - 1) < r^2 - X^2  <=>  X^2 <= r^2 - y^2 + y - 1
        return d + y - 1 < 0 ? -1 : isqrt(d + y - 1);
    return largest_below(d + 1); // X(X - 1) <= r^2 - y^2
}

} // namespace

bool circle_trace_has(circle_kind kind, int64_t r, int64_t X, int64_t y)
{
    if (X < 1 || X > r || y < 0 || y > r)
        return false;
    if (X != row_curve(kind, r, y) && y != column_curve(kind, r, X))
        return false;
    if (kind == circle_kind::plain && X == y && 2 * (int128)X * X - X + 1 == (int128)r * r)
        return false;
    return true;
}

bool circle_trace_row_start(circle_kind kind, int64_t r, int64_t y, int64_t* X)
{
    // The row's points are its row curve point and the run of columns
    // whose column curve point is y; the largest of them comes first.
    const int64_t from_columns = last_column_at_least(kind, r, y);
    const int64_t candidates[] = {row_curve(kind, r, y), from_columns, from_columns - 1};
    int64_t best = -1;
    for (int64_t c : candidates)
        if (c > best && circle_trace_has(kind, r, c, y))
            best = c;
    if (best < 0)
        return false;
    *X = best;
    return true;
}

bool circle_trace_column_start(circle_kind kind, int64_t r, int64_t X, int64_t* y)
{
    const int64_t from_rows = first_row_at_most(kind, r, X);
    const int64_t candidates[] = {column_curve(kind, r, X), from_rows, from_rows + 1};
    int64_t best = -1;
    for (int64_t c : candidates)
        if (c >= 0 && (best < 0 || c < best) && circle_trace_has(kind, r, X, c))
            best = c;
    if (best < 0)
        return false;
    *y = best;
    return true;
}

namespace {

// Where a circle is drawn, and how far the ring reaches.
struct circle_place {
    image_view img;
    int64_t xm, ym, r;
};

bool circle_misses(const circle_place& cp)
{
    const int64_t w = cp.img.width, h = cp.img.height;
    return cp.r <= 0 || cp.xm + cp.r < 0 || cp.ym + cp.r < 0 || cp.xm - cp.r >= w || cp.ym - cp.r >= h;
}

// One ring pixel drawn only when inside; the whole-square-inside fast
// path skips the test (Checked = false) and gives the same pixels.
template <bool Checked>
bool plot(const circle_place& cp, int64_t px, int64_t py, const brush& b)
{
    if (Checked && (px < 0 || py < 0 || px >= cp.img.width || py >= cp.img.height))
        return false;
    b.put(cp.img.data + ((size_t)py * (size_t)cp.img.width + (size_t)px) * 4);
    return true;
}

// A stretch of the trace: its points from (X, y) while the step count
// key (r - X) + y, which grows at every step, stays below end.
struct trace_run {
    int64_t X, y, key, end;
};

constexpr int64_t trace_end = INT64_MAX;

int64_t trace_key(int64_t r, int64_t X, int64_t y) { return r - X + y; }

template <bool Checked>
void circle_steps(const circle_place& cp, const trace_run& run, const brush& b)
{
    const int64_t xm = cp.xm, ym = cp.ym, r = cp.r;
    int64_t x = -run.X, y = run.y;
    int64_t err = (int64_t)((int128)(x + 1) * (x + 1) + (int128)(y + 1) * (y + 1) - (int128)r * r);
    for (int64_t key = run.key; x < 0 && key < run.end;) {
        plot<Checked>(cp, xm - x, ym + y, b);
        plot<Checked>(cp, xm - y, ym - x, b);
        plot<Checked>(cp, xm + x, ym - y, b);
        plot<Checked>(cp, xm + y, ym + x, b);
        const int64_t e = err;
        if (e <= y) {
            y++;
            err += 2 * y + 1;
            key++;
        }
        if (e > x || err > y) {
            x++;
            err += 2 * x + 1;
            key++;
        }
    }
}

// The alpha of the anti-aliased ring for an intensity i (0 strongest).
uint8_t ring_alpha(int64_t i, unsigned a) { return (uint8_t)((255 - clamp_to<int64_t>(i, 0, 255)) * a / 256); }

template <bool Checked>
void circle_aa_steps(const circle_place& cp, const trace_run& run, rgba c)
{
    const int64_t xm = cp.xm, ym = cp.ym, r = cp.r, R = 2 * r - 1;
    int64_t x = -run.X, y = run.y;
    int64_t err = (int64_t)((int128)(x + 1) * (x + 1) + (int128)(y + 1) * (y + 1) - (int128)r * r);
    auto with_alpha = [&](uint8_t alpha) { return brush(rgba{c.r, c.g, c.b, alpha}); };
    for (int64_t key = run.key; x < 0 && key < run.end;) {
        const brush main = with_alpha(ring_alpha(255 * std::abs(err - 2 * (x + y) - 2) / R, c.a));
        const bool drawn[4] = {
            plot<Checked>(cp, xm - x, ym + y, main),
            plot<Checked>(cp, xm - y, ym - x, main),
            plot<Checked>(cp, xm + x, ym - y, main),
            plot<Checked>(cp, xm + y, ym + x, main),
        };
        const int64_t e2 = err, x2 = x;
        if (err + y > 0) {
            const int64_t i = 255 * (err - 2 * x - 1) / R;
            if (i <= 255) {
                const brush outward = with_alpha(ring_alpha(i, c.a));
                if (drawn[0])
                    plot<Checked>(cp, xm - x, ym + y + 1, outward);
                if (drawn[1])
                    plot<Checked>(cp, xm - y - 1, ym - x, outward);
                if (drawn[2])
                    plot<Checked>(cp, xm + x, ym - y - 1, outward);
                if (drawn[3])
                    plot<Checked>(cp, xm + y + 1, ym + x, outward);
            }
            x++;
            err += 2 * x + 1;
            key++;
        }
        if (e2 + x <= 0) {
            const int64_t i = 255 * (2 * y + 3 - e2) / R;
            if (i <= 255) {
                const brush inward = with_alpha(ring_alpha(i, c.a));
                if (drawn[0])
                    plot<Checked>(cp, xm - x2 - 1, ym + y, inward);
                if (drawn[1])
                    plot<Checked>(cp, xm - y, ym - x2 - 1, inward);
                if (drawn[2])
                    plot<Checked>(cp, xm + x2 + 1, ym - y, inward);
                if (drawn[3])
                    plot<Checked>(cp, xm + y, ym + x2 + 1, inward);
            }
            y++;
            err += 2 * y + 1;
            key++;
        }
    }
}

// The part of the trace whose points fall in the offset rectangle
// X in [xa, xb], y in [ya, yb]: the trace is monotone, so that part is one
// stretch. False when it is empty.
bool trace_part(circle_kind kind, int64_t r, int64_t xa, int64_t xb, int64_t ya, int64_t yb, trace_run* out)
{
    xa = std::max<int64_t>(xa, 1), xb = std::min(xb, r);
    ya = std::max<int64_t>(ya, 0), yb = std::min(yb, r);
    if (xa > xb || ya > yb)
        return false;
    // Enters at the later of: first point in column xb, first in row ya.
    int64_t cy, rx;
    if (!circle_trace_column_start(kind, r, xb, &cy) || !circle_trace_row_start(kind, r, ya, &rx))
        return false;
    trace_run run = {xb, cy, trace_key(r, xb, cy), trace_end};
    if (trace_key(r, rx, ya) > run.key)
        run = {rx, ya, trace_key(r, rx, ya), trace_end};
    // Leaves at the earlier of: first point in column xa - 1, first in
    // row yb + 1.
    int64_t ly, lx;
    if (xa > 1 && circle_trace_column_start(kind, r, xa - 1, &ly))
        run.end = std::min(run.end, trace_key(r, xa - 1, ly));
    if (circle_trace_row_start(kind, r, yb + 1, &lx))
        run.end = std::min(run.end, trace_key(r, lx, yb + 1));
    if (run.key >= run.end)
        return false;
    *out = run;
    return true;
}

// The stretches of the trace at which any of the four rotated points falls
// on the canvas, merged and in trace order, so that drawing them step by
// step gives the pixels of the whole trace in the same order. (The side
// pixels of the anti-aliased ring are drawn only next to a drawn point.)
int circle_runs(circle_kind kind, const circle_place& cp, trace_run runs[4])
{
    const int64_t w = cp.img.width, h = cp.img.height, xm = cp.xm, ym = cp.ym;
    // Offset rectangles (X range, y range) of the canvas as seen by each
    // rotation: (xm + X, ym + y), (xm - y, ym + X), (xm - X, ym - y),
    // (xm + y, ym - X).
    const int64_t rects[4][4] = {
        {-xm, w - 1 - xm, -ym, h - 1 - ym},
        {-ym, h - 1 - ym, xm - (w - 1), xm},
        {xm - (w - 1), xm, ym - (h - 1), ym},
        {ym - (h - 1), ym, -xm, w - 1 - xm},
    };
    trace_run found[4];
    int n = 0;
    for (const auto& q : rects) {
        trace_run run;
        if (trace_part(kind, cp.r, q[0], q[1], q[2], q[3], &run))
            found[n++] = run;
    }
    for (int i = 1; i < n; i++) // at most four: a plain insertion sort
        for (int j = i; j > 0 && found[j].key < found[j - 1].key; j--)
            std::swap(found[j], found[j - 1]);
    int merged = 0;
    for (int i = 0; i < n; i++) {
        if (merged > 0 && found[i].key <= runs[merged - 1].end)
            runs[merged - 1].end = std::max(runs[merged - 1].end, found[i].end);
        else
            runs[merged++] = found[i];
    }
    return merged;
}

bool square_inside(const circle_place& cp)
{
    return cp.xm - cp.r >= 0 && cp.ym - cp.r >= 0 && cp.xm + cp.r < cp.img.width && cp.ym + cp.r < cp.img.height;
}

} // namespace

void draw_circle(image_view img, int xm, int ym, int r, rgba c)
{
    const circle_place cp = {img, xm, ym, r};
    if (circle_misses(cp))
        return;
    const brush b(c);
    if (square_inside(cp)) {
        circle_steps<false>(cp, trace_run{r, 0, 0, trace_end}, b);
        return;
    }
    trace_run runs[4];
    const int n = circle_runs(circle_kind::plain, cp, runs);
    for (int i = 0; i < n; i++)
        circle_steps<true>(cp, runs[i], b);
}

void draw_circle_aa(image_view img, int xm, int ym, int r, rgba c)
{
    const circle_place cp = {img, xm, ym, r};
    if (circle_misses(cp))
        return;
    // The outward and inward pixels lie one step outside the square.
    if (cp.xm - cp.r - 1 >= 0 && cp.ym - cp.r - 1 >= 0 && cp.xm + cp.r + 1 < img.width &&
        cp.ym + cp.r + 1 < img.height) {
        circle_aa_steps<false>(cp, trace_run{r, 0, 0, trace_end}, c);
        return;
    }
    trace_run runs[4];
    const int n = circle_runs(circle_kind::anti_aliased, cp, runs);
    for (int i = 0; i < n; i++)
        circle_aa_steps<true>(cp, runs[i], c);
}

void fill_circle(image_view img, int xm, int ym, int r, rgba c)
{
    const circle_place cp = {img, xm, ym, r};
    if (circle_misses(cp))
        return;
    const brush b(c);
    if (r == 1) {
        if (img.contains(xm, ym))
            b.put(img.at(xm, ym));
        return;
    }
    const int64_t w = img.width, h = img.height, rr = cp.r;
    const int64_t top = std::max(-rr, -cp.ym), bottom = std::min(rr, h - cp.ym - 1);
    for (int64_t dy = top; dy <= bottom; dy++) {
        // dx^2 + dy^2 < r^2 - 1  <=>  |dx| <= isqrt(r^2 - 2 - dy^2)
        const int128 room = (int128)rr * rr - 2 - (int128)dy * dy;
        if (room < 0)
            continue;
        const int64_t half = isqrt(room);
        const int64_t left = std::max(-half, -cp.xm), right = std::min(half, w - cp.xm - 1);
        if (left <= right)
            b.span(img.at((int)(cp.xm + left), (int)(cp.ym + dy)), right - left + 1);
    }
}
