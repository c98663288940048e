// A colour prepared for drawing many pixels: the parts of the blend rule
// that depend only on the colour are worked out once, and opaque runs are
// written as whole 32-bit words. Gives exactly the pixels of blend_pixel.
#pragma once

#include "gfx/kernels.h"
#include "gfx/pixels.h"

#include <cstdint>
#include <cstring>

struct brush {
    rgba c;
    uint32_t word;                  // c as one pixel word
    unsigned r_part, g_part, b_part; // channel * a / 256
    unsigned keep;                  // 255 - a

    explicit brush(rgba colour)
        : c(colour), word(rgba_word(colour)), r_part(colour.r * colour.a / 256u),
          g_part(colour.g * colour.a / 256u), b_part(colour.b * colour.a / 256u),
          keep(255u - colour.a)
    {
    }

    bool opaque() const { return c.a == 255; }

    void put(uint8_t* d) const
    {
        // An opaque colour is stored without reading the pixel: a store
        // that misses the cache does not wait, a load does.
        if (c.a == 255) {
            memcpy(d, &word, 4);
            return;
        }
        const unsigned da = d[3];
        if (da == 0) {
            memcpy(d, &word, 4);
            return;
        }
        if (da == 255) {
            d[0] = (uint8_t)(r_part + d[0] * keep / 256);
            d[1] = (uint8_t)(g_part + d[1] * keep / 256);
            d[2] = (uint8_t)(b_part + d[2] * keep / 256);
            return;
        }
        if (c.a == 0)
            return;
        d[0] = (uint8_t)(r_part + d[0] * da * keep / 65536);
        d[1] = (uint8_t)(g_part + d[1] * da * keep / 65536);
        d[2] = (uint8_t)(b_part + d[2] * da * keep / 65536);
        d[3] = (uint8_t)(c.a + da * keep / 256);
    }

    // count pixels from d to the right.
    void span(uint8_t* d, int64_t count) const
    {
        if (count <= 0)
            return;
        if (opaque())
            fill_words(d, (size_t)count, word);
        else
            row_kernels().blend_solid(d, (size_t)count, c);
    }
};
