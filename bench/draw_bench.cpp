// Drawing on a 1920 x 1080 canvas: rectangle fills, copy and blend,
// random lines, circles, triangles and polygons, and scaling.
#include "gfx/draw_circles.h"
#include "gfx/draw_copy.h"
#include "gfx/draw_fill.h"
#include "gfx/draw_lines.h"
#include "gfx/pixels.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int width = 1920, height = 1080;
const rgba opaque = {200, 120, 40, 255}, translucent = {200, 120, 40, 128};

struct bench_canvas {
    std::vector<uint8_t> bytes;
    image_view view;
    bench_canvas(int w, int h) : bytes(size_t(w) * h * 4, 0), view{nullptr, w, h}
    {
        view.data = bytes.data();
        // An opaque background, so that blending takes its usual case.
        clear_rect(view, 0, 0, 0, 0, rgba{30, 60, 90, 255});
    }
};

void count_pixels(benchmark::State& state, double pixels_per_round)
{
    state.counters["pixels"] = benchmark::Counter(pixels_per_round * state.iterations(), benchmark::Counter::kIsRate);
}

void count_shapes(benchmark::State& state, int shapes_per_round)
{
    state.SetItemsProcessed(state.iterations() * shapes_per_round);
}

void BM_clear(benchmark::State& state)
{
    bench_canvas c(width, height);
    for (auto _ : state) {
        clear_rect(c.view, 0, 0, 0, 0, opaque);
        benchmark::DoNotOptimize(c.bytes.data());
    }
    count_pixels(state, double(width) * height);
}

void BM_fill(benchmark::State& state)
{
    bench_canvas c(width, height);
    const rgba colour = state.range(0) ? translucent : opaque;
    for (auto _ : state) {
        fill_rect(c.view, 0, 0, 0, 0, colour);
        benchmark::DoNotOptimize(c.bytes.data());
    }
    state.SetLabel(state.range(0) ? "translucent" : "opaque");
    count_pixels(state, double(width) * height);
}

void BM_transfer(benchmark::State& state)
{
    bench_canvas dst(width, height), src(1024, 768);
    fill_rect(src.view, 0, 0, 0, 0, translucent); // half the pixels translucent
    fill_rect(src.view, 0, 0, 512, 0, opaque);
    const blit_mode mode = state.range(0) ? blit_mode::blend : blit_mode::copy;
    for (auto _ : state) {
        blit(src.view, 0, 0, 0, 0, dst.view, 100, 100, mode);
        benchmark::DoNotOptimize(dst.bytes.data());
    }
    state.SetLabel(state.range(0) ? "blend" : "copy");
    count_pixels(state, 1024.0 * 768);
}

// 10,000 lines between random points of the canvas.
void BM_lines(benchmark::State& state)
{
    bench_canvas c(width, height);
    std::mt19937 rng(1);
    std::vector<int> p(40000);
    for (size_t i = 0; i < p.size(); i++)
        p[i] = (int)(rng() % (i % 2 ? height : width));
    const auto draw = state.range(0) ? draw_line_aa : draw_line;
    for (auto _ : state)
        for (size_t i = 0; i < p.size(); i += 4)
            draw(c.view, p[i], p[i + 1], p[i + 2], p[i + 3], opaque);
    state.SetLabel(state.range(0) ? "lineAA" : "line");
    count_shapes(state, 10000);
}

// The peer harness's lines (workload e of ../shared/perf: 10,000 lines
// between points from its Park-Miller generator, seed 1001), and what
// the machine needs for the same stores, so that the time of a line can
// be read against the memory's limit:
//   arg 0: draw_line;
//   arg 1: the same points stored from precomputed offsets (every point's
//          offset in one array of 29 MB, read in order: the stores alone,
//          plus that stream);
//   arg 2: one 4-byte store into each of as many cache lines as the
//          points step onto a new one (3.8 million), at independent
//          random lines of the same canvas: the cache-line traffic alone;
//   arg 3: the lines' pattern of stores without finding the points: each
//          point's minor coordinate from a fixed-point multiply of its
//          step number (no step waits on the one before; the points are
//          those of the lines, give or take a pixel).
struct peer_lines {
    std::vector<int> p; // x0, y0, x1, y1 of each line
    std::vector<uint32_t> offsets; // every point's pixel index, line by line
    size_t line_changes = 0;        // points on another cache line than the point before

    peer_lines()
    {
        int64_t s = 1001;
        auto range = [&s](int lo, int hi) {
            s = s * 48271 % 2147483647;
            return lo + (int)(s % (hi - lo + 1));
        };
        for (int i = 0; i < 10000; i++) {
            const int x0 = range(0, width - 1), y0 = range(0, height - 1), x1 = range(0, width - 1), y1 = range(0, height - 1);
            range(0, 255), range(0, 255), range(0, 255); // the colour
            p.insert(p.end(), {x0, y0, x1, y1});
        }
        // The points of each line, by the step rule, from the first end.
        for (size_t i = 0; i < p.size(); i += 4) {
            int x = p[i], y = p[i + 1];
            const int x1 = p[i + 2], y1 = p[i + 3];
            const int dx = std::abs(x1 - x), sx = x < x1 ? 1 : -1, dy = -std::abs(y1 - y), sy = y < y1 ? 1 : -1;
            int err = dx + dy;
            size_t line = SIZE_MAX;
            for (;;) {
                offsets.push_back((uint32_t)(y * width + x));
                line_changes += offsets.back() / 16 != line;
                line = offsets.back() / 16;
                if (x == x1 && y == y1)
                    break;
                const int e2 = 2 * err;
                if (e2 >= dy)
                    err += dy, x += sx;
                if (e2 <= dx)
                    err += dx, y += sy;
            }
        }
    }
};

void BM_peer_lines(benchmark::State& state)
{
    static const peer_lines lines;
    bench_canvas c(width, height);
    auto* words = reinterpret_cast<uint32_t*>(c.view.data);
    const size_t cache_lines = size_t(width) * height / 16;
    uint32_t word = 0;
    for (auto _ : state) {
        word++;
        if (state.range(0) == 0) {
            for (size_t i = 0; i < lines.p.size(); i += 4)
                draw_line(c.view, lines.p[i], lines.p[i + 1], lines.p[i + 2], lines.p[i + 3], rgba{200, 120, 40, 255});
        } else if (state.range(0) == 1) {
            for (uint32_t at : lines.offsets)
                words[at] = word;
        } else if (state.range(0) == 3) {
            for (size_t i = 0; i < lines.p.size(); i += 4) {
                const int x0 = lines.p[i], y0 = lines.p[i + 1], x1 = lines.p[i + 2], y1 = lines.p[i + 3];
                const int dx = x1 - x0, dy = y1 - y0;
                const bool flat = std::abs(dx) >= std::abs(dy);
                const int major = std::max(std::abs(dx), std::abs(dy));
                const int64_t slope = major == 0 ? 0 : ((int64_t)(flat ? dy : dx) << 16) / major;
                const int along = flat ? (dx < 0 ? -1 : 1) : (dy < 0 ? -width : width);
                const int64_t minor0 = ((int64_t)(flat ? y0 : x0) << 16) + 0x8000;
                uint32_t* start = words + (flat ? x0 : (size_t)y0 * width);
                for (int k = 0; k <= major; k++) {
                    const int64_t minor = (minor0 + k * slope) >> 16;
                    start[(ptrdiff_t)k * along + (flat ? minor * width : minor)] = word;
                }
            }
        } else {
            // Multiplying by an odd number spreads consecutive counts over
            // 32 bits, scaled to the canvas's lines without a division:
            // each address independent of the last.
            for (uint32_t i = 0; i < lines.line_changes; i++) {
                const uint64_t spread = (uint32_t)(i * 2654435761u);
                words[(spread * cache_lines >> 32) * 16 + i % 16] = word;
            }
        }
        benchmark::DoNotOptimize(c.bytes.data());
    }
    static const char* const names[] = {"draw_line", "stores at precomputed offsets", "one store per cache line",
        "the lines' stores, no steps"};
    state.SetLabel(names[state.range(0)]);
    count_shapes(state, 10000);
}

// 1,000 circles with random centres and radii from 5 to 100; some cross
// the edges.
void BM_circles(benchmark::State& state)
{
    bench_canvas c(width, height);
    std::mt19937 rng(2);
    std::vector<int> p(3000);
    for (size_t i = 0; i < p.size(); i += 3)
        p[i] = (int)(rng() % width), p[i + 1] = (int)(rng() % height), p[i + 2] = 5 + (int)(rng() % 96);
    static void (*const kinds[])(image_view, int, int, int, rgba) = {draw_circle, draw_circle_aa, fill_circle};
    static const char* const names[] = {"circle", "circleAA", "fill_circle"};
    const auto draw = kinds[state.range(0)];
    for (auto _ : state)
        for (size_t i = 0; i < p.size(); i += 3)
            draw(c.view, p[i], p[i + 1], p[i + 2], opaque);
    state.SetLabel(names[state.range(0)]);
    count_shapes(state, 1000);
}

// 1,000 triangles, each with its vertices within 100 pixels of a random
// point of the canvas.
void BM_triangles(benchmark::State& state)
{
    bench_canvas c(width, height);
    std::mt19937 rng(3);
    std::vector<int> p(6000);
    for (size_t i = 0; i < p.size(); i += 6) {
        const int x = (int)(rng() % width), y = (int)(rng() % height);
        for (int k = 0; k < 6; k += 2)
            p[i + k] = x + (int)(rng() % 201) - 100, p[i + k + 1] = y + (int)(rng() % 201) - 100;
    }
    for (auto _ : state)
        for (size_t i = 0; i < p.size(); i += 6)
            fill_triangle(c.view, p[i], p[i + 1], p[i + 2], p[i + 3], p[i + 4], p[i + 5], opaque);
    count_shapes(state, 1000);
}

// 1,000 polygons of eight points, each within 100 pixels of a random
// point of the canvas (their edges often cross).
void BM_polygons(benchmark::State& state)
{
    bench_canvas c(width, height);
    std::mt19937 rng(4);
    std::vector<poly_point> p(8000);
    for (size_t i = 0; i < p.size(); i += 8) {
        const int x = (int)(rng() % width), y = (int)(rng() % height);
        for (int k = 0; k < 8; k++)
            p[i + k] = {x + (int)(rng() % 201) - 100, y + (int)(rng() % 201) - 100};
    }
    int32_t scratch[8];
    for (auto _ : state)
        for (size_t i = 0; i < p.size(); i += 8)
            fill_poly(c.view, &p[i], 8, scratch, opaque);
    count_shapes(state, 1000);
}

// The whole canvas resampled to 2880 x 1620 (rate: pixels written).
void BM_scale(benchmark::State& state)
{
    bench_canvas src(width, height);
    draw_circle(src.view, 900, 500, 300, opaque);
    int w = 0, h = 0;
    scaled_size(width, height, 1.5f, 0, &w, &h);
    bench_canvas dst(w, h);
    for (auto _ : state) {
        scale_into(src.view, dst.view);
        benchmark::DoNotOptimize(dst.bytes.data());
    }
    count_pixels(state, double(w) * h);
}

} // namespace

BENCHMARK(BM_clear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fill)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_transfer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_peer_lines)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_circles)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_triangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_polygons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scale)->Unit(benchmark::kMillisecond);
