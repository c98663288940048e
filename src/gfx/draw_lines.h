// One-pixel straight lines: integer Bresenham (draw_line) and the
// anti-aliased variant whose alpha comes from the error term
// (draw_line_aa). Both trace from the endpoint with the smaller y, so
// swapping the endpoints never changes the pixels.
#pragma once

#include "gfx/pixels.h"

void draw_line(image_view img, int x0, int y0, int x1, int y1, rgba c);
void draw_line_aa(image_view img, int x0, int y0, int x1, int y1, rgba c);
