// Canvases: RGBA bytes, 4 a pixel, rows top to bottom with no gaps, and
// the one blend rule every drawing operation shares.
#pragma once

#include <cstddef>
#include <cstdint>

struct rgba {
    uint8_t r, g, b, a;
};

struct image_view { // borrows RGBA rows, 4 bytes a pixel, no gaps
    uint8_t* data;
    int width, height;
    uint8_t* at(int x, int y) const { return data + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Draws colour c onto the pixel at d. Straight (not premultiplied) alpha,
// unsigned integer arithmetic with every division rounding down; the
// cases are tested in this order, so an opaque destination also takes
// case 2 when a = 0.
inline void blend_pixel(uint8_t* d, rgba c)
{
    const unsigned a = c.a, da = d[3];
    if (a == 255 || da == 0) {
        d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
        return;
    }
    if (da == 255) {
        const unsigned ia = 255 - a;
        d[0] = (uint8_t)(c.r * a / 256 + d[0] * ia / 256);
        d[1] = (uint8_t)(c.g * a / 256 + d[1] * ia / 256);
        d[2] = (uint8_t)(c.b * a / 256 + d[2] * ia / 256);
        return;
    }
    if (a == 0)
        return;
    const unsigned ia = 255 - a;
    d[0] = (uint8_t)(c.r * a / 256 + d[0] * da * ia / 65536);
    d[1] = (uint8_t)(c.g * a / 256 + d[1] * da * ia / 65536);
    d[2] = (uint8_t)(c.b * a / 256 + d[2] * da * ia / 65536);
    d[3] = (uint8_t)(a + da * ia / 256);
}

inline void store_pixel(uint8_t* d, rgba c)
{
    d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
}

inline uint32_t rgba_word(rgba c)
{
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

// Every covered pixel becomes exactly c. The rectangle follows the
// canvas rule: 0 for w or h means the whole width or height, negative
// x or y shorten the rectangle, and the rest is clipped to the canvas.
void clear_rect(image_view img, int x, int y, int w, int h, rgba c);

// Normalises and clips a rectangle by the rule above; false when nothing
// is left to cover.
bool clip_rect(image_view img, int* x, int* y, int* w, int* h);

// Converts decoded image samples (n channels a pixel, n >= 1) to RGBA.
void convert_samples(const uint8_t* src, int channels, size_t pixel_count, uint8_t* dst);

// The largest image gfx.new decodes from a file: at most 16384 pixels a
// side and 8192 x 8192 pixels in all. A few bytes of a compressed file can
// claim any size, and decoding 16384 x 16384 takes seconds and 2 GiB; the
// size is read from the file's header and checked before decoding.
constexpr int64_t max_image_side = 16384;
constexpr int64_t max_image_pixels = int64_t(8192) * 8192;

// True when a w x h image may be decoded.
bool image_size_allowed(int64_t w, int64_t h);

// The byte size of a w x h canvas, or -1 when w or h is not positive or
// the size does not fit a 32-bit signed integer.
int64_t canvas_bytes(int64_t w, int64_t h);
