// Open fonts: FreeType faces in a fallback chain, and what is cached from
// them. Each face keeps the metrics and the rendered image of every glyph
// it has been asked for; the font keeps the glyph of every character and
// the kerning of every pair it has met, and scratch room for drawing. All
// of it is what FreeType gave for this face and size, so a text whose
// glyphs are cached costs no FreeType call and comes out the same.
#include "gfx/draw_copy.h"
#include "gfx/font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

// One face of a font's chain.
struct face_cache {
    char* path;  // where a fallback opens from; nullptr once tried
    FT_Face face; // nullptr until opened, and for a fallback that failed
    int32_t glyph_count;
    glyph_image** images;   // glyph_count entries, nullptr until rendered
    glyph_metrics* metrics; // glyph_count entries
    uint8_t* loaded;        // glyph_count flags: metrics read from FreeType
    int64_t slot_glyph;     // the glyph the face's slot holds loaded, or -1
};

namespace {

// Open addressing from a nonzero 64-bit key to a 32-bit value, growing at
// half full. A table that cannot grow keeps working; what it can't hold
// is asked again next time.
struct small_map {
    uint64_t* keys = nullptr;
    int32_t* values = nullptr;
    size_t mask = 0, used = 0;

    static size_t slot_of(uint64_t key) { return (size_t)((key * 0x9E3779B97F4A7C15ull) >> 20); }

    bool find(uint64_t key, int32_t* value) const
    {
        if (!keys)
            return false;
        for (size_t i = slot_of(key) & mask;; i = (i + 1) & mask) {
            if (keys[i] == key) {
                *value = values[i];
                return true;
            }
            if (keys[i] == 0)
                return false;
        }
    }

    void put(uint64_t key, int32_t value)
    {
        if ((used + 1) * 2 > mask + 1 && !grow())
            return;
        size_t i = slot_of(key) & mask;
        while (keys[i] != 0 && keys[i] != key)
            i = (i + 1) & mask;
        if (keys[i] == 0)
            used++;
        keys[i] = key;
        values[i] = value;
    }

    bool grow()
    {
        const size_t size = keys ? (mask + 1) * 2 : 256;
        if (size > ((size_t)1 << 24))
            return false; // a hostile text's worth of pairs is enough
        auto* k = static_cast<uint64_t*>(calloc(size, sizeof(uint64_t)));
        auto* v = static_cast<int32_t*>(malloc(size * sizeof(int32_t)));
        if (!k || !v) {
            free(k);
            free(v);
            return false;
        }
        uint64_t* old_keys = keys;
        int32_t* old_values = values;
        const size_t old_size = keys ? mask + 1 : 0;
        keys = k, values = v, mask = size - 1, used = 0;
        for (size_t i = 0; i < old_size; i++)
            if (old_keys[i] != 0)
                put(old_keys[i], old_values[i]);
        free(old_keys);
        free(old_values);
        return true;
    }

    void release()
    {
        free(keys);
        free(values);
        keys = nullptr, values = nullptr, mask = 0, used = 0;
    }
};

// A block of scratch bytes that only grows.
struct scratch {
    uint8_t* data = nullptr;
    size_t size = 0;

    bool reserve(size_t n)
    {
        if (n <= size)
            return true;
        void* p = realloc(data, n);
        if (!p)
            return false;
        data = static_cast<uint8_t*>(p), size = n;
        return true;
    }
};

} // namespace

// Kerning of pairs of the first 256 glyphs of the first face (where the
// letters of most scripts' fonts sit), or unknown_kerning.
constexpr int kerning_side = 256;
constexpr int8_t unknown_kerning = INT8_MIN;

struct text_cache {
    int32_t ascii[128];   // glyph of each ASCII character, -1 until asked
    small_map characters; // other code points + 1 -> glyph
    int8_t* pairs = nullptr; // kerning_side^2 entries, made on first use
    small_map kerning;    // other pairs: (left << 32 | right) + 1 -> kerning in pixels
    scratch placed, plane, canvas;
};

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

void release_face(face_cache* f)
{
    if (!f)
        return;
    if (f->images)
        for (int32_t i = 0; i < f->glyph_count; i++)
            free(f->images[i]);
    free(f->images);
    free(f->metrics);
    free(f->loaded);
    free(f->path);
    if (f->face)
        FT_Done_Face(f->face);
    free(f);
}

// Opens the face of f at the size; false (with the face released) when
// the file is not a font or memory runs out.
bool open_face(face_cache* f, const char* path, float size)
{
    if (!library || FT_New_Face(library, path, 0, &f->face) != 0) {
        f->face = nullptr;
        return false;
    }
    // At least one entry, so that glyph 0 always has a place; indices
    // beyond the 24 bits of a chained glyph name are not used.
    f->glyph_count = (int32_t)std::clamp<FT_Long>(f->face->num_glyphs, 1, 1 << face_shift);
    f->images = static_cast<glyph_image**>(calloc((size_t)f->glyph_count, sizeof(glyph_image*)));
    f->metrics = static_cast<glyph_metrics*>(calloc((size_t)f->glyph_count, sizeof(glyph_metrics)));
    f->loaded = static_cast<uint8_t*>(calloc((size_t)f->glyph_count, 1));
    if (!f->images || !f->metrics || !f->loaded) {
        FT_Done_Face(f->face);
        f->face = nullptr;
        return false;
    }
    // 26.6 points at 72 dpi: the size is in pixels. FreeType raises sizes
    // below one pixel; its result is not needed.
    FT_Set_Char_Size(f->face, 0, (FT_F26Dot6)(size * 64.0f), 0, 72);
    return true;
}

// The face at place k of the chain, opening a fallback on first use;
// nullptr when it does not open.
FT_Face chain_face(font_face* font, int k)
{
    face_cache* f = font->faces[k];
    if (!f->face && f->path) {
        open_face(f, f->path, font->size);
        free(f->path);
        f->path = nullptr;
    }
    return f->face;
}

// Characters no fallback is asked for: controls (drawn with the first
// face's glyph for them or its glyph 0, as before fallbacks existed) and
// values beyond Unicode.
bool worth_a_fallback(uint32_t code_point)
{
    return code_point >= 0x20 && !(code_point >= 0x7F && code_point < 0xA0) && code_point <= 0x10FFFF;
}

// The glyph of a code point along the chain, from FreeType.
uint32_t look_up_glyph(font_face* font, uint32_t code_point)
{
    const FT_UInt g = FT_Get_Char_Index(font->face, code_point);
    if (g != 0 && g < (FT_UInt)font->faces[0]->glyph_count)
        return g;
    if (!worth_a_fallback(code_point))
        return 0;
    for (int k = 1; k < font->face_count; k++) {
        FT_Face face = chain_face(font, k);
        if (!face)
            continue;
        const FT_UInt fg = FT_Get_Char_Index(face, code_point);
        if (fg != 0 && fg < (FT_UInt)font->faces[k]->glyph_count)
            return (uint32_t)k << face_shift | fg;
    }
    return 0;
}

// Loads a glyph into its face's slot unless it is there already.
void load_glyph(face_cache* f, uint32_t index)
{
    if (f->slot_glyph == (int64_t)index)
        return;
    // Load errors are not checked: the slot is read as it is.
    FT_Load_Glyph(f->face, index, FT_LOAD_DEFAULT);
    f->slot_glyph = index;
}

// The glyphs of an open font, with every cache filled on first use.
class font_glyphs final : public glyph_source {
public:
    explicit font_glyphs(font_face* font) : font_(font), cache_(font->text) {}

    uint32_t glyph_index(uint32_t code_point) override
    {
        if (code_point < 128) {
            int32_t& g = cache_->ascii[code_point];
            if (g < 0)
                g = (int32_t)look_up_glyph(font_, code_point);
            return (uint32_t)g;
        }
        int32_t g;
        if (cache_->characters.find((uint64_t)code_point + 1, &g))
            return (uint32_t)g;
        const uint32_t glyph = look_up_glyph(font_, code_point);
        cache_->characters.put((uint64_t)code_point + 1, (int32_t)glyph);
        return glyph;
    }

    glyph_metrics metrics(uint32_t glyph) override
    {
        face_cache* f = font_->faces[glyph >> face_shift];
        const uint32_t index = glyph & ((1u << face_shift) - 1);
        if (!f->loaded[index]) {
            load_glyph(f, index);
            const FT_Glyph_Metrics& slot = f->face->glyph->metrics;
            glyph_metrics& m = f->metrics[index];
            m.advance = to_pixels16(slot.horiAdvance);
            m.width = to_pixels16(slot.width);
            m.left_bearing = to_pixels16(slot.horiBearingX);
            f->loaded[index] = 1;
        }
        return f->metrics[index];
    }

    int32_t kerning(uint32_t left, uint32_t right) override
    {
        // Glyphs of two faces have no kerning between them.
        if (left >> face_shift != right >> face_shift)
            return 0;
        face_cache* f = font_->faces[left >> face_shift];
        if (!FT_HAS_KERNING(f->face))
            return 0;
        int8_t* pair = nullptr;
        if (left < kerning_side && right < kerning_side) {
            if (!cache_->pairs && (cache_->pairs = static_cast<int8_t*>(malloc(kerning_side * kerning_side))))
                memset(cache_->pairs, unknown_kerning, kerning_side * kerning_side);
            if (cache_->pairs) {
                pair = cache_->pairs + left * kerning_side + right;
                if (*pair != unknown_kerning)
                    return *pair;
            }
        }
        const uint64_t key = ((uint64_t)left << 32 | right) + 1;
        int32_t k;
        if (!pair && cache_->kerning.find(key, &k))
            return k;
        const uint32_t mask = (1u << face_shift) - 1;
        FT_Vector v = {0, 0};
        FT_Get_Kerning(f->face, left & mask, right & mask, FT_KERNING_DEFAULT, &v);
        k = (int32_t)std::clamp<FT_Pos>(v.x >> 6, INT32_MIN, INT32_MAX);
        if (pair && k > INT8_MIN && k <= INT8_MAX)
            *pair = (int8_t)k;
        else
            cache_->kerning.put(key, k);
        return k;
    }

private:
    font_face* font_;
    text_cache* cache_;
};

// The cached image of a glyph, rendered on first use; nullptr when memory
// runs out (the glyph is then left out and tried again next time).
const glyph_image* glyph_image_of(font_face* font, uint32_t glyph)
{
    face_cache* f = font->faces[glyph >> face_shift];
    const uint32_t index = glyph & ((1u << face_shift) - 1);
    glyph_image*& image = f->images[index];
    if (!image) {
        load_glyph(f, index);
        FT_GlyphSlot slot = f->face->glyph;
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
        f->slot_glyph = -1; // the slot now holds a bitmap
        // Every face of the chain sits on the first face's baseline.
        const int32_t top = glyph_top_for(font->face->ascender, font->face->units_per_EM, font->size, slot->bitmap_top);
        image = make_glyph_image(slot->bitmap, top, font->line_height);
    }
    return image;
}

} // namespace

int64_t font_cover(font_face* font, const char* text, coverage_plane* plane)
{
    text_cache* cache = font->text;
    // One glyph per code point, so at most one per byte.
    const size_t length = strlen(text);
    if (length > SIZE_MAX / sizeof(placed_image) || !cache->placed.reserve(length * sizeof(placed_image)))
        return -1;
    auto* const first = reinterpret_cast<placed_image*>(cache->placed.data);
    placed_image* end = first;
    font_glyphs glyphs(font);
    // Each glyph's image is found (or rendered) as it is placed, while its
    // face's slot still holds it from its metrics. One that can't be had
    // (memory ran out) is left out.
    const int64_t extent = lay_out_glyphs(text, glyphs, [&](uint32_t glyph, int64_t left_edge) {
        if (const glyph_image* image = glyph_image_of(font, glyph))
            *end++ = placed_image{image, left_edge};
    });
    if (extent <= 0 || font->line_height <= 0)
        return extent;
    const int64_t stride = extent + 32;
    if ((uint64_t)stride * (uint64_t)font->line_height > INT32_MAX)
        return -1;
    const size_t bytes = (size_t)stride * (size_t)font->line_height;
    if (!cache->plane.reserve(bytes))
        return -1;
    memset(cache->plane.data, 0, bytes);
    *plane = coverage_plane{cache->plane.data, extent, font->line_height, stride};
    cover_glyphs(*plane, first, (size_t)(end - first));
    return extent;
}

namespace {

// Scratch room beyond this is given back after each text: a huge text
// should not keep its memory for the life of the font.
constexpr size_t kept_scratch = (size_t)1 << 20;

void trim(scratch& s)
{
    if (s.size > kept_scratch) {
        free(s.data);
        s.data = nullptr, s.size = 0;
    }
}

} // namespace

void font_trim(font_face* font)
{
    trim(font->text->placed);
    trim(font->text->plane);
    trim(font->text->canvas);
}

font_face* font_open_chain(const char* const* paths, int count, double size)
{
    // NaN fails both comparisons.
    if (count < 1 || !(size >= min_font_size && size <= max_font_size))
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
    font->face_count = std::min(count, max_font_faces);
    bool ok = (font->text = new (std::nothrow) text_cache()) != nullptr;
    for (int k = 0; ok && k < font->face_count; k++) {
        auto* f = static_cast<face_cache*>(calloc(1, sizeof(face_cache)));
        font->faces[k] = f;
        ok = f != nullptr;
        if (ok) {
            f->slot_glyph = -1;
            // Fallbacks open when first needed; the first face opens now.
            if (k > 0)
                ok = (f->path = strdup(paths[k])) != nullptr;
            else
                ok = open_face(f, paths[0], font->size);
        }
    }
    if (!ok) {
        font_close(font);
        return nullptr;
    }
    std::fill(std::begin(font->text->ascii), std::end(font->text->ascii), -1);
    FT_Face face = font->face = font->faces[0]->face;
    font->line_height = line_height_for(face->height, face->ascender, face->descender, face->units_per_EM, font->size);
    return font;
}

font_face* font_open(const char* path, double size)
{
    return font_open_chain(&path, 1, size);
}

void font_close(font_face* font)
{
    if (!font)
        return;
    for (int k = 0; k < max_font_faces; k++)
        release_face(font->faces[k]);
    if (text_cache* t = font->text) {
        t->characters.release();
        t->kerning.release();
        free(t->pairs);
        free(t->placed.data);
        free(t->plane.data);
        free(t->canvas.data);
        delete t;
    }
    free(font);
}

int64_t font_measure(font_face* font, const char* text)
{
    font_glyphs glyphs(font);
    return lay_out_glyphs(text, glyphs, [](uint32_t, int64_t) {});
}

bool font_render(font_face* font, const char* text, image_view canvas, rgba colour)
{
    coverage_plane plane;
    const int64_t extent = font_cover(font, text, &plane);
    const bool ok = extent > 0 && font->line_height > 0;
    if (ok)
        colour_plane(plane, canvas, colour);
    font_trim(font);
    return ok;
}

int64_t font_draw(font_face* font, const char* text, image_view dst, int x, int y, rgba colour)
{
    coverage_plane plane;
    const int64_t extent = font_cover(font, text, &plane);
    if (extent > 0 && font->line_height > 0) {
        // The canvas font_render would make, in scratch room, blended as
        // a text canvas is.
        text_cache* cache = font->text;
        const size_t bytes = (size_t)extent * (size_t)font->line_height * 4;
        if (bytes <= INT32_MAX && cache->canvas.reserve(bytes)) {
            const image_view canvas{cache->canvas.data, (int)extent, font->line_height};
            colour_plane(plane, canvas, colour);
            blit(canvas, 0, 0, 0, 0, dst, x, y, blit_mode::blend);
        }
    }
    font_trim(font);
    return std::max<int64_t>(extent, 0);
}
