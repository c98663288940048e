// Circles around an integer centre: the midpoint outline (draw_circle),
// its anti-aliased form (draw_circle_aa) and the filled disc
// (fill_circle). Integer arithmetic only.
#pragma once

#include "gfx/pixels.h"

#include <cstdint>

void draw_circle(image_view img, int xm, int ym, int r, rgba c);
void draw_circle_aa(image_view img, int xm, int ym, int r, rgba c);
void fill_circle(image_view img, int xm, int ym, int r, rgba c);

// The trace shared by both outlines, in quadrant offsets: it starts at
// (X, y) = (r, 0) and ends at X = 1, X never growing and y never
// shrinking; the drawn point of each step is (xm + X, ym + y) and its
// three rotations. Exposed for the tests: these find points of the trace
// without walking it, which is what lets huge circles cross a canvas
// without visiting millions of steps outside it.
enum class circle_kind { plain, anti_aliased };

bool circle_trace_has(circle_kind kind, int64_t r, int64_t X, int64_t y);
// The first point of the trace in row y, or false when the trace never
// reaches it (y < 0 or beyond its end).
bool circle_trace_row_start(circle_kind kind, int64_t r, int64_t y, int64_t* X);
// The first point of the trace in column X (1 <= X <= r).
bool circle_trace_column_start(circle_kind kind, int64_t r, int64_t X, int64_t* y);
