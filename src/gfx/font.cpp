#include "gfx/font.h"
#include "common/saturate.h"
#include "gfx/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Coverage of pixel x of one bitmap row, 0..255.
uint8_t coverage_at(const FT_Bitmap& bitmap, const uint8_t* row, unsigned x)
{
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
        return row[x];
    case FT_PIXEL_MODE_MONO:
        return (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2:
        return (uint8_t)(((row[x / 4] >> (6 - 2 * (x % 4))) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4:
        return (uint8_t)(((row[x / 2] >> (4 - 4 * (x % 2))) & 15) * 17);
    case FT_PIXEL_MODE_BGRA:
        return row[x * 4 + 3];
    default:
        return 0;
    }
}

bool known_pixel_mode(unsigned char mode)
{
    return mode == FT_PIXEL_MODE_GRAY || mode == FT_PIXEL_MODE_MONO || mode == FT_PIXEL_MODE_GRAY2
        || mode == FT_PIXEL_MODE_GRAY4 || mode == FT_PIXEL_MODE_BGRA;
}

// Bitmap row r counted from the top. A negative pitch means the rows are
// stored bottom-up, the buffer starting with the lowest row.
const uint8_t* bitmap_row(const FT_Bitmap& bitmap, unsigned r)
{
    const ptrdiff_t pitch = bitmap.pitch;
    if (pitch >= 0)
        return bitmap.buffer + (ptrdiff_t)r * pitch;
    return bitmap.buffer + (ptrdiff_t)(bitmap.rows - 1 - r) * -pitch;
}

} // namespace

const char* decode_code_point(const char* s, uint32_t* code_point)
{
    const uint8_t lead = (uint8_t)*s;
    if (lead == 0) {
        *code_point = 0;
        return s;
    }
    s++;
    int more = 0;
    uint32_t value = lead;
    if (lead >= 0x80 && lead <= 0xBF) {
        // A stray continuation byte, sign-extended: beyond every character map.
        value = (uint32_t)(int32_t)(int8_t)lead;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        value = lead & 0x1F, more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        value = lead & 0x0F, more = 2;
    } else if (lead >= 0xF0) {
        value = lead & 0x07, more = 3;
    }
    for (; more > 0 && *s; more--, s++)
        value = value * 64 + ((uint8_t)*s & 0x3F);
    *code_point = value;
    return s;
}

int64_t layout_text(const char* text, glyph_source& source, glyph_visit visit, void* context)
{
    return lay_out_glyphs(text, source, [&](uint32_t glyph, int64_t left_edge) {
        if (visit)
            visit(context, glyph, left_edge);
    });
}

int32_t line_height_for(int height, int ascender, int descender, int units_per_em, float size)
{
    const int h = height > 0 ? height : ascender - descender;
    // Product and quotient in single precision, the half added in double:
    // for positive sizes this is floor(h * size / units_per_em) + 1.
    const float scaled = (float)h * size / (float)units_per_em;
    return saturate_i32(std::round((double)scaled + 0.5));
}

int32_t glyph_top_for(int ascender, int units_per_em, float size, int bitmap_top)
{
    const float top = (float)ascender * size / (float)units_per_em - (float)bitmap_top;
    return std::max(saturate_i32(top), 0);
}

glyph_image* make_glyph_image(const FT_Bitmap& bitmap, int32_t top, int32_t line_height)
{
    top = std::max(top, 0);
    const int64_t room = std::max<int64_t>((int64_t)line_height - top, 0);
    const bool known = known_pixel_mode(bitmap.pixel_mode) && bitmap.buffer;
    const int32_t width = (int32_t)std::min<unsigned>(bitmap.width, INT32_MAX);
    const int32_t rows = known ? (int32_t)std::min<int64_t>(bitmap.rows, room) : 0;
    // Room for 16 more bytes after any column, rounded to 16.
    const int64_t stride = ((int64_t)width + 31) & ~(int64_t)15;
    if (stride > INT32_MAX || (rows > 0 && (uint64_t)stride * (uint64_t)rows > INT32_MAX))
        return nullptr; // beyond any canvas
    const size_t bytes = (size_t)stride * (size_t)rows;
    auto* image = static_cast<glyph_image*>(calloc(1, sizeof(glyph_image) + bytes));
    if (!image)
        return nullptr;
    image->width = width;
    image->top = top;
    image->rows = rows;
    image->stride = (int32_t)stride;
    image->coverage = reinterpret_cast<uint8_t*>(image + 1);
    for (int32_t r = 0; r < rows; r++) {
        const uint8_t* src = bitmap_row(bitmap, (unsigned)r);
        uint8_t* dst = image->coverage + (size_t)r * (size_t)stride;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            memcpy(dst, src, (size_t)width);
            continue;
        }
        for (int32_t x = 0; x < width; x++)
            dst[x] = coverage_at(bitmap, src, (unsigned)x);
    }
    return image;
}

namespace {

// Where a glyph drawn at x lands on the plane: rows rows of bytes bytes
// (whole 16-byte groups) from d, taken from s, strides apart.
struct glyph_window {
    uint8_t* d;
    const uint8_t* s;
    size_t bytes, rows;
};

bool place_glyph(coverage_plane plane, const glyph_image& glyph, int64_t x, glyph_window* out)
{
    int64_t first = 0; // first glyph column drawn
    if (x < 0) {
        first = -x;
        x = 0;
    }
    const int64_t columns = std::min<int64_t>(glyph.width - first, plane.width - x);
    if (columns <= 0)
        return false;
    // Rows from the glyph's top (never negative) down to the plane's bottom.
    const int64_t top = std::max<int64_t>(glyph.top, 0), skipped = top - glyph.top;
    const int64_t rows = std::min<int64_t>((int64_t)glyph.rows - skipped, plane.height - top);
    if (rows <= 0)
        return false;
    // Whole 16-byte groups: the glyph's zero padding leaves the plane as it
    // is, and what lies past the plane's width falls in its spare bytes.
    *out = glyph_window{plane.data + top * plane.stride + x, glyph.coverage + (size_t)skipped * (size_t)glyph.stride + first,
        (size_t)(columns + 15) & ~(size_t)15, (size_t)rows};
    return true;
}

} // namespace

void cover_glyph(coverage_plane plane, const glyph_image& glyph, int64_t x)
{
    glyph_window w;
    if (place_glyph(plane, glyph, x, &w))
        row_kernels().cover(w.d, (ptrdiff_t)plane.stride, w.s, glyph.stride, w.bytes, w.rows);
}

void cover_glyphs(coverage_plane plane, const placed_image* glyphs, size_t count)
{
    int64_t drawn_to = 0; // right of the coverage drawn so far
    for (size_t k = 0; k < count; k++) {
        const glyph_image& glyph = *glyphs[k].image;
        const int64_t x = glyphs[k].left_edge;
        glyph_window w;
        if (!place_glyph(plane, glyph, x, &w))
            continue;
        if (x >= drawn_to) {
            for (size_t r = 0; r < w.rows; r++, w.d += plane.stride, w.s += glyph.stride)
                for (size_t i = 0; i < w.bytes; i += 16)
                    memcpy(w.d + i, w.s + i, 16);
        } else {
            row_kernels().cover(w.d, (ptrdiff_t)plane.stride, w.s, glyph.stride, w.bytes, w.rows);
        }
        drawn_to = std::max(drawn_to, x + glyph.width);
    }
}

void colour_plane(coverage_plane plane, image_view canvas, rgba colour)
{
    const kernel_set& k = row_kernels();
    for (int64_t y = 0; y < plane.height; y++)
        k.colour_coverage(canvas.at(0, (int)y), plane.data + y * plane.stride, (size_t)plane.width, colour);
}
