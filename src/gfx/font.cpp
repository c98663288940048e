#include "gfx/font.h"
#include "common/saturate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The process-wide FreeType library: made by the first open, never
// released. A failed initialisation is not retried; every later open
// then fails.
FT_Library library;
bool library_tried;

int16_t to_pixels16(FT_Pos v)
{
    // 26.6 to whole pixels, rounded toward minus infinity.
    return (int16_t)std::clamp<FT_Pos>(v >> 6, INT16_MIN, INT16_MAX);
}

// The glyphs of an open face, with the metrics cache filled on first use.
class face_glyphs final : public glyph_source {
public:
    explicit face_glyphs(font_face* font) : font_(font) {}

    uint32_t glyph_index(uint32_t code_point) override
    {
        const FT_UInt g = FT_Get_Char_Index(font_->face, code_point);
        return g < (FT_UInt)font_->glyph_count ? g : 0;
    }

    glyph_metrics metrics(uint32_t glyph) override
    {
        glyph_metrics& m = font_->metrics[glyph];
        if (m.advance <= 0) {
            // Load errors are not checked: the slot is read as it is.
            FT_Load_Glyph(font_->face, glyph, FT_LOAD_DEFAULT);
            const FT_Glyph_Metrics& slot = font_->face->glyph->metrics;
            m.advance = to_pixels16(slot.horiAdvance);
            m.width = to_pixels16(slot.width);
            m.left_bearing = to_pixels16(slot.horiBearingX);
        }
        return m;
    }

    int32_t kerning(uint32_t left, uint32_t right) override
    {
        FT_Vector k = {0, 0};
        FT_Get_Kerning(font_->face, left, right, FT_KERNING_DEFAULT, &k);
        return (int32_t)std::clamp<FT_Pos>(k.x >> 6, INT32_MIN, INT32_MAX);
    }

private:
    font_face* font_;
};

struct render_job {
    font_face* font;
    image_view canvas;
};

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

void render_glyph(void* context, uint32_t glyph, int64_t left_edge)
{
    auto* job = static_cast<render_job*>(context);
    font_face* font = job->font;
    FT_Face face = font->face;
    FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT);
    glyph_image*& image = font->images[glyph];
    if (!image) {
        FT_GlyphSlot slot = face->glyph;
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
        const int32_t top = glyph_top_for(face->ascender, face->units_per_EM, font->size, slot->bitmap_top);
        image = make_glyph_image(slot->bitmap, top, font->line_height);
        if (!image)
            return; // out of memory: the glyph is left out and tried again next time
    }
    blend_glyph(job->canvas, *image, left_edge);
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
    int64_t pen = 0, extent = 0;
    uint32_t previous = 0; // no kerning after the first glyph nor after glyph 0
    for (const char* s = text; *s;) {
        uint32_t code_point = 0;
        s = decode_code_point(s, &code_point);
        const uint32_t glyph = source.glyph_index(code_point);
        const glyph_metrics m = source.metrics(glyph);
        int64_t x = pen;
        if (previous != 0)
            x += source.kerning(previous, glyph);
        x = std::max<int64_t>(x, 0);
        if (x + m.left_bearing < 0)
            x -= m.left_bearing;
        const int64_t left_edge = x + m.left_bearing;
        if (visit)
            visit(context, glyph, left_edge);
        pen = x + m.advance;
        extent = left_edge + std::max(m.advance, m.width);
        previous = glyph;
    }
    return extent;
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
    const size_t bytes = (size_t)width * (size_t)rows;
    auto* image = static_cast<glyph_image*>(malloc(sizeof(glyph_image) + bytes));
    if (!image)
        return nullptr;
    image->width = width;
    image->top = top;
    image->rows = rows;
    image->coverage = reinterpret_cast<uint8_t*>(image + 1);
    for (int32_t r = 0; r < rows; r++) {
        const uint8_t* src = bitmap_row(bitmap, (unsigned)r);
        uint8_t* dst = image->coverage + (size_t)r * (size_t)width;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            memcpy(dst, src, (size_t)width);
            continue;
        }
        for (int32_t x = 0; x < width; x++)
            dst[x] = coverage_at(bitmap, src, (unsigned)x);
    }
    return image;
}

void blend_glyph(image_view canvas, const glyph_image& glyph, int64_t x)
{
    int64_t first = 0; // first glyph column drawn
    if (x < 0) {
        first = -x;
        x = 0;
    }
    const int64_t columns = std::min<int64_t>(glyph.width - first, canvas.width - x);
    if (columns <= 0)
        return;
    for (int32_t r = 0; r < glyph.rows; r++) {
        const int64_t y = (int64_t)glyph.top + r;
        if (y >= canvas.height)
            break;
        if (y < 0)
            continue;
        const uint8_t* src = glyph.coverage + (size_t)r * (size_t)glyph.width + first;
        uint8_t* dst = canvas.at((int)x, (int)y);
        for (int64_t i = 0; i < columns; i++)
            blend_pixel(dst + i * 4, rgba{0, 0, 0, src[i]});
    }
}

void recolour_text(image_view canvas, rgba colour)
{
    const size_t count = (size_t)canvas.width * (size_t)canvas.height;
    uint8_t* p = canvas.data;
    for (size_t i = 0; i < count; i++, p += 4) {
        p[3] = (uint8_t)(p[3] * colour.a / 255);
        p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
    }
}

font_face* font_open(const char* path, double size)
{
    // NaN fails both comparisons.
    if (!(size >= min_font_size && size <= max_font_size))
        return nullptr;
    if (!library_tried) {
        library_tried = true;
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    if (!library)
        return nullptr;
    auto* font = static_cast<font_face*>(calloc(1, sizeof(font_face)));
    if (!font)
        return nullptr;
    font->size = (float)size;
    if (FT_New_Face(library, path, 0, &font->face) != 0) {
        free(font);
        return nullptr;
    }
    FT_Face face = font->face;
    // At least one entry, so that glyph 0 always has a place.
    font->glyph_count = (int32_t)std::clamp<FT_Long>(face->num_glyphs, 1, INT32_MAX);
    font->images = static_cast<glyph_image**>(calloc((size_t)font->glyph_count, sizeof(glyph_image*)));
    font->metrics = static_cast<glyph_metrics*>(calloc((size_t)font->glyph_count, sizeof(glyph_metrics)));
    if (!font->images || !font->metrics) {
        font_close(font);
        return nullptr;
    }
    // 26.6 points at 72 dpi: the size is in pixels. FreeType raises sizes
    // below one pixel; its result is not needed.
    FT_Set_Char_Size(face, 0, (FT_F26Dot6)(font->size * 64.0f), 0, 72);
    font->line_height = line_height_for(face->height, face->ascender, face->descender,
        face->units_per_EM, font->size);
    return font;
}

void font_close(font_face* font)
{
    if (!font)
        return;
    if (font->images)
        for (int32_t i = 0; i < font->glyph_count; i++)
            free(font->images[i]);
    free(font->images);
    free(font->metrics);
    FT_Done_Face(font->face);
    free(font);
}

int64_t font_measure(font_face* font, const char* text)
{
    face_glyphs glyphs(font);
    return layout_text(text, glyphs);
}

void font_render(font_face* font, const char* text, image_view canvas, rgba colour)
{
    face_glyphs glyphs(font);
    render_job job = {font, canvas};
    layout_text(text, glyphs, render_glyph, &job);
    recolour_text(canvas, colour);
}
