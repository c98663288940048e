#include "gfx/draw_lines.h"
#include "gfx/draw_math.h"
#include "gfx/draw_paint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct endpoints {
    int64_t xs, ys, xe, ye; // traced from (xs, ys), which has the smaller y
    int64_t dx, dy;         // |xe - xs| and ye - ys, both >= 0
    int sx;                 // +1 to the right, -1 otherwise
};

endpoints order_endpoints(int x0, int y0, int x1, int y1)
{
    endpoints e;
    if (y1 < y0)
        e = {x1, y1, x0, y0, 0, 0, 0};
    else
        e = {x0, y0, x1, y1, 0, 0, 0};
    e.dx = std::abs(e.xe - e.xs);
    e.dy = e.ye - e.ys;
    e.sx = e.xe > e.xs ? 1 : -1;
    return e;
}

// First step k at which a coordinate start + dir * k, moving by one a step,
// has come into [0, size); 0 when it starts there.
int64_t major_entry(int64_t start, int dir, int64_t size)
{
    if (dir > 0)
        return start < 0 ? -start : 0;
    return start >= size ? start - (size - 1) : 0;
}

// Number of steps k (from 0) for which start + dir * k stays below size
// (dir > 0) or at or above 0 (dir < 0).
int128 major_exit(int64_t start, int dir, int64_t size)
{
    return dir > 0 ? (int128)size - start : (int128)start + 1;
}

// For a minor offset floor((2 * minor * k + major) / (2 * major)), with
// minor > 0: the first k whose offset is at least m (at most 0 when m <= 0).
int128 minor_reaches(int128 m, int64_t major, int64_t minor)
{
    return ceil_div((2 * m - 1) * major, 2 * (int128)minor);
}

// The part of a Bresenham line that lies on the canvas: count points from
// (x, y), with the error term err that the step rule has there.
struct line_run {
    int64_t x, y, err, count;
    bool flat;             // x is the major axis
};

// The Bresenham point sequence has max(dx, dy) + 1 points; the k-th has its
// major coordinate moved k steps and its minor coordinate moved
// floor((2 * minor * k + major) / (2 * major)) steps (a tie takes the
// diagonal step), where the error term is
// 2 * minor * (k + 1) - major - 2 * major * offset. The points inside the
// canvas form one run of the sequence, found directly so that far-away
// endpoints cost nothing.
bool find_line_run(const endpoints& e, int64_t w, int64_t h, line_run* out)
{
    const bool flat = e.dy < e.dx;
    const int64_t major = flat ? e.dx : e.dy, minor = flat ? e.dy : e.dx;
    const int64_t ma_start = flat ? e.xs : e.ys, mi_start = flat ? e.ys : e.xs;
    const int ma_dir = flat ? e.sx : 1, mi_dir = flat ? 1 : e.sx;
    const int64_t ma_size = flat ? w : h, mi_size = flat ? h : w;

    int128 first = major_entry(ma_start, ma_dir, ma_size);
    int128 end = std::min<int128>(major + 1, major_exit(ma_start, ma_dir, ma_size));
    if (minor > 0) {
        // Offsets the minor coordinate must reach to enter and to leave.
        const int128 enter = mi_dir > 0 ? -(int128)mi_start : (int128)mi_start - (mi_size - 1);
        const int128 leave = mi_dir > 0 ? (int128)mi_size - mi_start : (int128)mi_start + 1;
        if (enter > 0)
            first = std::max(first, minor_reaches(enter, major, minor));
        end = std::min(end, minor_reaches(leave, major, minor));
    }
    if (first >= end)
        return false;
    const int64_t k = (int64_t)first;
    const int64_t offset = major == 0 ? 0 : (int64_t)floor_div(2 * (int128)minor * k + major, 2 * (int128)major);
    out->err = (int64_t)(2 * (int128)minor * (k + 1) - major - 2 * (int128)major * offset);
    out->x = flat ? e.xs + e.sx * k : e.xs + e.sx * offset;
    out->y = flat ? e.ys + offset : e.ys + k;
    out->count = (int64_t)(end - first);
    out->flat = flat;
    return true;
}

} // namespace

namespace {

// A Bresenham walk along the canvas bytes: count points from p, with the
// error term err at the first. A point with err >= 0 is followed by a
// diagonal step, any other by a step along the major axis only. ahead is
// about where the walk stands prefetch_points later (see below).
struct line_walk {
    uint8_t* p;
    int64_t err, count;
    ptrdiff_t major_step, minor_step;
    int64_t two_minor, two_major;
    ptrdiff_t ahead;
};

// A line that is not flat puts each point on a row of its own, a canvas
// row apart: every point is a cache miss, and rows that far apart are
// beyond what the processor prefetches by itself. The walks ask for the
// memory of the point this many steps ahead (a hint only: it never faults
// and changes no byte, and near the end of the line it may name memory
// the line never touches).
constexpr int64_t prefetch_points = 16;

inline void prefetch(const uint8_t* p, ptrdiff_t offset)
{
    // As an integer: the address may lie outside the canvas.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + offset), 1, 0);
}

template <bool opaque>
inline void plot(uint8_t* p, const brush& b)
{
    if (opaque)
        memcpy(p, &b.word, 4);
    else
        b.put(p);
}

// One point at a time, without branches on the error term: lines whose
// runs are short.
template <bool opaque>
void walk_points(line_walk w, const brush& b)
{
    const int64_t diagonal = w.two_minor - w.two_major;
    uint8_t* p = w.p;
    int64_t err = w.err;
    const uint32_t word = b.word;
    for (int64_t k = 0;;) {
        prefetch(p, w.ahead);
        if (opaque)
            memcpy(p, &word, 4);
        else
            b.put(p);
        if (++k == w.count)
            break;
        // Masks, not branches: the steps follow no pattern a predictor
        // could learn. m is all ones when err < 0 (a straight step).
        const int64_t m = err >> 63;
        p += w.major_step + (~m & w.minor_step);
        err += diagonal + (m & w.two_major);
    }
}

// The same points as walk_points, from byte offsets that the row kernels
// work out sixteen points abreast (each step of a walk hangs on the one
// before; sixteen independent lanes keep the processor busy, and the
// stores no longer wait on the steps). The points of a line are distinct,
// so the order they are drawn in changes no byte.
constexpr int64_t lane_chunk = 128; // points a kernel call works out

// Whether walk_lanes may take the walk: every lane value must stay well
// inside 32 bits (frac + rem below 2^30; offsets of points on the canvas
// are below its byte size, itself below 2^31).
bool lanes_fit(const line_walk& w)
{
    const int64_t q = 16 * w.two_minor / w.two_major;
    const int64_t step = 16 * (int64_t)w.major_step + q * (int64_t)w.minor_step;
    return w.two_major < ((int64_t)1 << 29) && step > -((int64_t)1 << 30) && step < ((int64_t)1 << 30);
}

template <bool opaque>
void walk_lanes(const line_walk& w, const brush& b)
{
    line_lanes s;
    int64_t offset = 0, err = w.err;
    for (int j = 0; j < line_lanes::count; j++) {
        s.offset[j] = (int32_t)offset;
        // The error term is frac + 2 * minor - 2 * major.
        s.frac[j] = (int32_t)(err - w.two_minor + w.two_major);
        const int64_t m = err >> 63;
        offset += w.major_step + (~m & w.minor_step);
        err += w.two_minor - w.two_major + (m & w.two_major);
    }
    const int64_t q = 16 * w.two_minor / w.two_major;
    s.step = (int32_t)(16 * (int64_t)w.major_step + q * (int64_t)w.minor_step);
    s.minor_step = (int32_t)w.minor_step;
    s.rem = (int32_t)(16 * w.two_minor % w.two_major);
    s.two_major = (int32_t)w.two_major;

    const kernel_set& kernels = row_kernels();
    int32_t at[lane_chunk];
    const uint32_t word = b.word;
    for (int64_t left = w.count; left > 0; left -= lane_chunk) {
        const int64_t n = std::min(left, lane_chunk);
        kernels.line_offsets(at, (size_t)(n + line_lanes::count - 1) / line_lanes::count, &s);
        for (int64_t i = 0; i < n; i++) {
            if (opaque)
                memcpy(w.p + at[i], &word, 4);
            else
                b.put(w.p + at[i]);
        }
    }
}

// count points from p, each step bytes after the one before.
template <bool opaque>
inline void draw_run(uint8_t* p, int64_t count, ptrdiff_t step, const brush& b)
{
    if (step == 4 || step == -4) {
        // Along a row: the pixels are distinct, so any order gives the same bytes.
        uint8_t* first = step > 0 ? p : p - (count - 1) * 4;
        if (opaque && count < 16) {
            for (int64_t i = 0; i < count; i++)
                memcpy(first + i * 4, &b.word, 4);
        } else {
            b.span(first, count);
        }
        return;
    }
    const ptrdiff_t ahead = prefetch_points * step;
    for (int64_t i = 0; i < count; i++, p += step) {
        prefetch(p, ahead);
        plot<opaque>(p, b);
    }
}

// The points that share a minor coordinate (a row of a flat line, a
// column of a steep one) lie next to each other along the major axis and
// are drawn as one run. From a point with error term e < 0 the run goes
// on for ceil(-e / (2 * minor)) more points; the last of them has e >= 0,
// and the diagonal step after it adds 2 * minor - 2 * major. Every later
// run starts with e in [2 * minor - 2 * major, 4 * minor - 2 * major), so
// its length takes one of two values, told apart with one comparison.
template <bool opaque>
void walk_runs(line_walk w, int64_t major, int64_t minor, const brush& b)
{
    const int64_t diagonal = w.two_minor - w.two_major;
    // The longer of the two lengths a later run's tail can have.
    const int64_t q = (major + minor - 1) / minor - 1;
    uint8_t* p = w.p;
    int64_t err = w.err, left = w.count;
    for (bool first = true;; first = false) {
        int64_t more = 0; // points after the first one of this run
        if (err < 0) {
            if (first)
                more = (-err + w.two_minor - 1) / w.two_minor;
            else
                more = err + w.two_minor * (q - 1) >= 0 ? q - 1 : q;
        }
        const int64_t n = std::min(more + 1, left);
        prefetch(p, w.ahead);
        draw_run<opaque>(p, n, w.major_step, b);
        left -= n;
        if (left == 0)
            break;
        p += n * w.major_step + w.minor_step;
        err += w.two_minor * more + diagonal;
    }
}

// Runs pay off once they are several points long.
constexpr int64_t min_run_ratio = 6;

// Walks of at least this many points go by lanes.
constexpr int64_t min_lane_points = 32;

template <bool opaque>
void walk_line(const line_walk& w, int64_t major, int64_t minor, const brush& b)
{
    if (minor == 0) {
        draw_run<opaque>(w.p, w.count, w.major_step, b);
    } else if (major >= min_run_ratio * minor) {
        walk_runs<opaque>(w, major, minor, b);
    } else if (w.count < min_lane_points || !lanes_fit(w)) {
        walk_points<opaque>(w, b);
    } else {
        walk_lanes<opaque>(w, b);
    }
}

} // namespace

void draw_line(image_view img, int x0, int y0, int x1, int y1, rgba c)
{
    const endpoints e = order_endpoints(x0, y0, x1, y1);
    const int64_t w = img.width, h = img.height;
    if (e.ye < 0 || e.ys >= h || (e.xs < 0 && e.xe < 0) || (e.xs >= w && e.xe >= w))
        return;
    line_run run;
    if (!find_line_run(e, w, h, &run))
        return;
    const int64_t major = run.flat ? e.dx : e.dy, minor = run.flat ? e.dy : e.dx;
    const ptrdiff_t row = (ptrdiff_t)w * 4;
    const ptrdiff_t major_step = run.flat ? 4 * e.sx : row, minor_step = run.flat ? row : 4 * e.sx;
    // A walk by points looks prefetch_points points ahead; one by runs
    // (a run per minor step) as many runs ahead.
    const bool by_runs = major >= min_run_ratio * minor;
    const int64_t ahead_major = by_runs ? prefetch_points * major / std::max<int64_t>(minor, 1) : prefetch_points;
    const int64_t ahead_minor = by_runs ? prefetch_points : prefetch_points * minor / std::max<int64_t>(major, 1);
    const line_walk walk = {img.at((int)run.x, (int)run.y), run.err, run.count, major_step, minor_step,
        2 * minor, 2 * major, (ptrdiff_t)(ahead_major * major_step + ahead_minor * minor_step)};
    const brush b(c);
    if (b.opaque())
        walk_line<true>(walk, major, minor, b);
    else
        walk_line<false>(walk, major, minor, b);
}

namespace {

// The length used by the anti-aliased line: the squares and their sum in
// single precision, the root in double precision, truncated.
int64_t aa_length(int64_t dx, int64_t dy)
{
    if (dx + dy == 0)
        return 1;
    const float fx = (float)dx, fy = (float)dy;
    const float sum = fx * fx + fy * fy;
    return (int64_t)std::sqrt((double)sum);
}

// a - a * dist / ed, kept within 0..a: with huge coordinates the single
// precision length can come out shorter than the distances it divides.
uint8_t aa_alpha(unsigned a, int64_t dist, int64_t ed)
{
    const int64_t v = (int64_t)a - (int64_t)a * dist / ed;
    return (uint8_t)clamp_to<int64_t>(v, 0, a);
}

struct aa_start {
    int64_t x, y, err;
};

// Where the anti-aliased trace first stands inside the canvas (x within
// the width, y not above the top), or false when it never does or when
// that point lies below the bottom. The trace has one point per column
// when dx >= dy, at row offset floor(dy * (2i + 1) / (2dx)), and one per
// row otherwise, at column offset floor(dx * (2j + 1) / (2dy)); its error
// term at offsets (i, j) is dx * (j + 1) - dy * (i + 1).
bool aa_find_start(const endpoints& e, int64_t w, int64_t h, aa_start* out)
{
    int128 i = 0, j = 0;
    if (e.dx == 0 && e.dy == 0) {
        // A single point; the early tests already put it inside.
    } else if (e.dx >= e.dy) {
        i = major_entry(e.xs, e.sx, w);
        if (e.ys < 0)
            i = std::max(i, ceil_div(2 * (int128)e.dx * -e.ys - e.dy, 2 * (int128)e.dy));
        if (i > e.dx)
            return false;
        j = floor_div((int128)e.dy * (2 * i + 1), 2 * (int128)e.dx);
    } else {
        j = e.ys < 0 ? -e.ys : 0;
        const int128 enter = e.sx > 0 ? -(int128)e.xs : (int128)e.xs - (w - 1);
        if (enter > 0)
            j = std::max(j, ceil_div(2 * (int128)e.dy * enter - e.dx, 2 * (int128)e.dx));
        if (j > e.dy)
            return false;
        i = floor_div((int128)e.dx * (2 * j + 1), 2 * (int128)e.dy);
    }
    const int128 x = e.xs + e.sx * i, y = e.ys + j;
    if (x < 0 || x >= w || y >= h)
        return false;
    *out = {(int64_t)x, (int64_t)y, (int64_t)(e.dx * (j + 1) - e.dy * (i + 1))};
    return true;
}

} // namespace

void draw_line_aa(image_view img, int x0, int y0, int x1, int y1, rgba c)
{
    const endpoints e = order_endpoints(x0, y0, x1, y1);
    const int64_t w = img.width, h = img.height;
    if (e.ye < 0 || e.ys >= h)
        return;
    // The direction e.sx is +1 exactly when xs < xe.
    if (e.xs < e.xe ? e.xs >= w || e.xe < 0 : e.xe >= w || e.xs < 0)
        return;
    aa_start s;
    if (!aa_find_start(e, w, h, &s))
        return;

    const int64_t dx = e.dx, dy = e.dy, ed = aa_length(dx, dy);
    const int sx = e.sx;
    const unsigned a = c.a;
    int64_t x = s.x, y = s.y, err = s.err;
    auto plot = [&](int64_t px, int64_t py, uint8_t alpha) {
        blend_pixel(img.at((int)px, (int)py), rgba{c.r, c.g, c.b, alpha});
    };
    for (;;) {
        plot(x, y, aa_alpha(a, std::abs(err - dx + dy), ed));
        const int64_t e2 = err, x2 = x;
        if (2 * e2 >= -dx) {
            if (x == e.xe)
                break;
            if (e2 + dy < ed && y + 1 < h)
                plot(x, y + 1, aa_alpha(a, e2 + dy, ed));
            err -= dy;
            x += sx;
            if (x < 0 || x >= w)
                break;
        }
        if (2 * e2 <= dy) {
            if (y == e.ye)
                break;
            if (dx - e2 < ed && x2 + sx >= 0 && x2 + sx < w)
                plot(x2 + sx, y, aa_alpha(a, dx - e2, ed));
            err += dx;
            y++;
            if (y >= h)
                break;
        }
    }
}
