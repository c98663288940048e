#include "gfx/pixels.h"
#include "gfx/kernels.h"

#include <cstdint>
#include <cstring>

bool clip_rect(image_view img, int* px, int* py, int* pw, int* ph)
{
    // 64-bit so that no sum of two 32-bit arguments can wrap.
    int64_t x = *px, y = *py, w = *pw, h = *ph;
    if (w == 0)
        w = img.width;
    if (h == 0)
        h = img.height;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (w <= 0 || h <= 0 || x >= img.width || y >= img.height)
        return false;
    if (x + w > img.width)
        w = img.width - x;
    if (y + h > img.height)
        h = img.height - y;
    *px = (int)x, *py = (int)y, *pw = (int)w, *ph = (int)h;
    return true;
}

void clear_rect(image_view img, int x, int y, int w, int h, rgba c)
{
    if (!clip_rect(img, &x, &y, &w, &h))
        return;
    const uint32_t word = rgba_word(c);
    // Row by row even when the rows lie back to back: one fill of several
    // megabytes makes the C library stream past the cache, which is slower
    // when the canvas is about to be drawn on.
    for (int row = y; row < y + h; row++)
        fill_words(img.at(x, row), (size_t)w, word);
}

void convert_samples(const uint8_t* src, int channels, size_t pixel_count, uint8_t* dst)
{
    for (size_t i = 0; i < pixel_count; i++, src += channels, dst += 4) {
        switch (channels) {
        case 1:
            dst[0] = dst[1] = dst[2] = src[0], dst[3] = 255;
            break;
        case 2:
            dst[0] = dst[1] = dst[2] = src[0], dst[3] = src[1];
            break;
        case 3:
            dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = 255;
            break;
        default:
            memcpy(dst, src, 4);
            break;
        }
    }
}

int64_t canvas_bytes(int64_t w, int64_t h)
{
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return -1;
    if (w > INT32_MAX / 4 / h)
        return -1;
    return w * h * 4;
}

bool image_size_allowed(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && w <= max_image_side && h <= max_image_side && w * h <= max_image_pixels;
}
