// Moving pixels between canvases: the blit behind copy and blend (also
// used to place glyph images), and resampling a whole canvas.
#pragma once

#include "gfx/pixels.h"

enum class blit_mode { copy = 1, blend = 2 };

// Transfers the source rectangle (sx, sy, sw, sh) to (dx, dy) of dst. A
// sw or sh of 0 means the whole source width or height. The source
// rectangle must lie wholly inside the source, or nothing happens; the
// destination side is clipped. copy moves each row as one block; blend
// draws each source pixel by the blend rule with its own alpha. Source
// and destination may be the same canvas: rows go from the top, a copied
// row moves as a whole, and blend reads each source pixel just before it
// draws it.
void blit(image_view src, int sx, int sy, int sw, int sh, image_view dst, int dx, int dy, blit_mode mode);

// The size of a canvas scaled by xs and ys (ys = 0 means xs): the
// products and their rounding up in single precision. False when either
// side is not positive or the byte size would not fit a 32-bit signed
// integer.
bool scaled_size(int width, int height, float xs, float ys, int* out_w, int* out_h);

// Resamples all of src into dst with stb_image_resize's default filters
// (all four channels alike, no premultiplied alpha). 0 or -1.
int scale_into(image_view src, image_view dst);
