#include "gfx/draw_copy.h"
#include "gfx/kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

void blit(image_view src, int sx_, int sy_, int sw_, int sh_, image_view dst, int dx_, int dy_, blit_mode mode)
{
    // 64-bit so that no sum of two 32-bit arguments can wrap.
    int64_t sx = sx_, sy = sy_, sw = sw_, sh = sh_, dx = dx_, dy = dy_;
    if (sw == 0)
        sw = src.width;
    if (sh == 0)
        sh = src.height;
    if (sx < 0 || sy < 0 || sw <= 0 || sh <= 0 || sx + sw > src.width || sy + sh > src.height)
        return; // the source rectangle is refused, not clipped
    if (dx < 0) {
        sw += dx, sx -= dx, dx = 0;
    }
    if (dy < 0) {
        sh += dy, sy -= dy, dy = 0;
    }
    if (sw <= 0 || sh <= 0 || dx >= dst.width || dy >= dst.height)
        return;
    if (dx + sw > dst.width)
        sw = dst.width - dx;
    if (dy + sh > dst.height)
        sh = dst.height - dy;
    const kernel_set& kernels = row_kernels();
    const size_t bytes = (size_t)sw * 4;
    for (int64_t row = 0; row < sh; row++) {
        const uint8_t* s = src.at((int)sx, (int)(sy + row));
        uint8_t* d = dst.at((int)dx, (int)(dy + row));
        if (mode == blit_mode::copy) {
            memmove(d, s, bytes);
        } else if (d >= s + bytes || s >= d + bytes) {
            kernels.blend_pixels(d, s, (size_t)sw);
        } else {
            // Overlapping rows of one canvas: each source pixel is read
            // just before its destination is drawn, one at a time.
            for (int64_t i = 0; i < sw; i++, s += 4, d += 4)
                blend_pixel(d, rgba{s[0], s[1], s[2], s[3]});
        }
    }
}

bool scaled_size(int width, int height, float xs, float ys, int* out_w, int* out_h)
{
    if (ys == 0.0f)
        ys = xs;
    const float w = std::ceil((float)width * xs), h = std::ceil((float)height * ys);
    // Also refuses NaN; 2^31 is the first float beyond the 32-bit range.
    if (!(w >= 1.0f && h >= 1.0f && w < 2147483648.0f && h < 2147483648.0f))
        return false;
    if (canvas_bytes((int64_t)w, (int64_t)h) < 0)
        return false;
    *out_w = (int)w, *out_h = (int)h;
    return true;
}
