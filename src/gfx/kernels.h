// Row kernels: the loops where drawing and text spend their time, each in
// a plain scalar form (the rule) and in SSE2 and AVX2 forms that give the
// same bytes. row_kernels() picks the widest form the processor runs, once;
// the others stay reachable so that tests can hold each against the rule.
#pragma once

#include "gfx/pixels.h"

#include <cstddef>
#include <cstdint>

// A Bresenham walk as byte offsets from its first point, sixteen points
// abreast: lane j holds the point j places ahead of the next one to come.
// Point k has moved k major steps and floor((2 * minor * k + major) /
// (2 * major)) minor steps; frac is that numerator mod 2 * major. Sixteen
// points on, the minor count has grown by q = 32 * minor / (2 * major), or
// q + 1 when frac + rem reaches 2 * major (rem = 32 * minor mod 2 * major).
// The caller keeps every value well inside 32 bits (see draw_lines.cpp).
struct line_lanes {
    static constexpr int count = 16;
    int32_t offset[count];
    int32_t frac[count];
    int32_t step;       // 16 major steps and q minor steps, in bytes
    int32_t minor_step; // one minor step, in bytes
    int32_t rem;
    int32_t two_major;
};

struct kernel_set {
    const char* name;
    // Draws colour c onto n pixels from d by the blend rule.
    void (*blend_solid)(uint8_t* d, size_t n, rgba c);
    // Draws n source pixels onto n destination pixels by the blend rule,
    // each with its own alpha. The two ranges do not overlap.
    void (*blend_pixels)(uint8_t* d, const uint8_t* s, size_t n);
    // Text coverage: draws n coverage bytes s as black of that alpha onto
    // n alpha bytes d, which is what the blend rule does to the alpha of a
    // canvas whose colour bytes are all 0 (they stay 0). Coverage 0 leaves
    // d as it is. Does so for rows rows, d_stride and s_stride bytes apart.
    void (*cover)(uint8_t* d, ptrdiff_t d_stride, const uint8_t* s, ptrdiff_t s_stride, size_t n, size_t rows);
    // Writes n pixels from d: colour c with alpha floor(coverage * c.a / 255).
    void (*colour_coverage)(uint8_t* d, const uint8_t* coverage, size_t n, rgba c);
    // Writes the offsets of the next 16 * groups points of the walk to out,
    // in order, and moves the lanes on by as many points.
    void (*line_offsets)(int32_t* out, size_t groups, line_lanes* s);
};

// The scalar rule, always present.
const kernel_set& scalar_kernels();
// nullptr where the processor or the build lacks them.
const kernel_set* sse2_kernels();
const kernel_set* avx2_kernels();
// The widest set available; chosen on first use.
const kernel_set& row_kernels();

// Writes the 32-bit word n times from d: the store loop behind clear and
// opaque fills, at the speed of the C library's vectorised fill.
void fill_words(uint8_t* d, size_t n, uint32_t word);
