// Filled shapes, blended into the canvas one covered pixel at a time, row
// by row from the top: rectangles, triangles (three edge functions) and
// polygons (even-odd rule over row crossings).
#pragma once

#include "gfx/pixels.h"

#include <cstdint>

// The rectangle follows clear_rect's rule; every covered pixel is blended.
void fill_rect(image_view img, int x, int y, int w, int h, rgba c);

void fill_triangle(image_view img, int x0, int y0, int x1, int y1, int x2, int y2, rgba c);

struct poly_point {
    int32_t x, y;
};

// Fills the polygon of n vertices (nothing when n < 3); crossings is
// scratch room for n values. Row y gets the crossings of the edges with
// yi < y <= yj (or the other way round), sorted and taken in pairs, each
// pair filled from its left crossing up to but excluding its right one;
// the rows of the smallest and largest y are never filled.
void fill_poly(image_view img, const poly_point* v, int64_t n, int32_t* crossings, rgba c);
