// Fonts: FreeType faces opened at a pixel size, one-line text layout with
// kerning, and text drawn as coverage into a canvas. The layout is a plain
// function over a glyph source, so it runs on a real face or on made-up
// metrics alike.
#pragma once

#include "gfx/pixels.h"

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

// Whole-pixel metrics of one glyph. An advance <= 0 marks an entry that
// has not been filled yet.
struct glyph_metrics {
    int16_t advance, width, left_bearing;
};

// Where a layout finds glyphs: the glyph of a code point (0 when the face
// has none), its metrics, and the kerning of a pair in whole pixels.
class glyph_source {
public:
    virtual uint32_t glyph_index(uint32_t code_point) = 0;
    virtual glyph_metrics metrics(uint32_t glyph) = 0;
    virtual int32_t kerning(uint32_t left, uint32_t right) = 0;

protected:
    ~glyph_source() = default;
};

// Called once per glyph, in text order, with the x of its left edge.
using glyph_visit = void (*)(void* context, uint32_t glyph, int64_t left_edge);

// Reads one code point from a NUL-terminated UTF-8 text into *code_point
// and returns the position after it. Never raises and never reads past the
// terminator: a stray continuation byte gives a value no character map
// holds (the byte sign-extended), and a sequence cut short by the end
// keeps the bits read so far. Continuation bytes are not checked.
const char* decode_code_point(const char* s, uint32_t* code_point);

// Lays the text out on one line, left to right, and returns its extent in
// pixels (0 for the empty text). Glyphs never start left of 0: a negative
// kerning stops at 0 and a negative left bearing pushes the glyph right.
// visit, when given, is told where every glyph goes. There is no line
// breaking: a newline is measured and drawn like any other character (the
// face's glyph for it, or glyph 0).
int64_t layout_text(const char* text, glyph_source& source, glyph_visit visit = nullptr,
    void* context = nullptr);

// The rule of layout_text, for any source with the three methods of
// glyph_source and any visit(glyph, left_edge): an open font's glyphs
// are laid out through this directly, without a virtual call a glyph.
template <class Source, class Visit>
int64_t lay_out_glyphs(const char* text, Source& source, Visit&& visit)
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
        x = x < 0 ? 0 : x;
        if (x + m.left_bearing < 0)
            x -= m.left_bearing;
        const int64_t left_edge = x + m.left_bearing;
        visit(glyph, left_edge);
        pen = x + m.advance;
        extent = left_edge + (m.advance > m.width ? m.advance : m.width);
        previous = glyph;
    }
    return extent;
}

// The height of every text canvas of a face: the face's height (or
// ascender - descender when that is not positive) scaled to the size, plus
// one-half, rounded. Saturates at the 32-bit limits.
int32_t line_height_for(int height, int ascender, int descender, int units_per_em, float size);

// A glyph's coverage, already placed on the baseline: rows [top, top + rows)
// of a line-height-tall image; the rows above and below are empty. The
// coverage bytes follow the record, stride bytes a row: width bytes of
// coverage, then zeros, at least 16 bytes of them (so that a row can be
// read 16 bytes at a time from any column).
struct glyph_image {
    int32_t width, top, rows, stride;
    uint8_t* coverage;
};

// Row of the glyph's first bitmap row in a line: the ascender line minus
// bitmap_top, truncated toward zero, never negative.
int32_t glyph_top_for(int ascender, int units_per_em, float size, int bitmap_top);

// A heap glyph image from a FreeType bitmap placed at row top of a line
// line_height tall; rows below the line are cut. 8-bit grey is taken as
// coverage, 1-bit as 0 or 255, 2- and 4-bit grey are scaled to 0..255,
// BGRA gives its alpha; other modes give an empty image. Rows are taken
// pitch bytes apart, bottom-up when the pitch is negative. nullptr when
// out of memory; release with free().
glyph_image* make_glyph_image(const FT_Bitmap& bitmap, int32_t top, int32_t line_height);

// The alpha of a text being drawn, one byte a pixel, before it takes its
// colour. Rows are stride bytes apart, and stride is at least width + 16:
// glyphs are drawn 16 bytes at a time, and what falls past the width
// lands in the spare bytes and is never shown.
struct coverage_plane {
    uint8_t* data;
    int64_t width, height, stride;
};

// Draws the glyph's coverage onto the plane with its left edge at x,
// clipped, as the blend rule draws black of that alpha onto a canvas
// whose colour bytes are all 0 (they stay 0, so only the alpha is kept).
void cover_glyph(coverage_plane plane, const glyph_image& glyph, int64_t x);

struct placed_image {
    const glyph_image* image;
    int64_t left_edge;
};

// Draws the glyphs onto a plane of zeros, in order, as cover_glyph would
// one after the other. Glyphs seldom overlap: one that starts right of
// the coverage of every glyph before it lands on zeros, where covering
// gives its own bytes, so they are copied.
void cover_glyphs(coverage_plane plane, const placed_image* glyphs, size_t count);

// Every pixel of the canvas (plane width x plane height) becomes the
// colour with its alpha scaled by the plane's: floor(coverage * a / 255).
void colour_plane(coverage_plane plane, image_view canvas, rgba colour);

// The faces of a font, from the first to the last fallback: a character
// the first face lacks is looked up in the next, and so on; one that no
// face has shows the first face's glyph 0. Fallback faces open when they
// are first needed. A glyph is named by its face's place in the chain
// (the top 8 bits) and its index in that face.
constexpr int max_font_faces = 8;
constexpr uint32_t face_shift = 24;

struct face_cache; // glyph images and metrics of one face (font.cpp)
struct text_cache; // characters, kerning pairs and scratch room (font.cpp)

// An open font with its caches, owned by a font userdata. The caches hold
// what FreeType gave for this face at this size and never change: a
// glyph drawn from them costs no FreeType call.
struct font_face {
    FT_Face face; // the first face
    float size;
    int32_t line_height;
    int face_count;
    face_cache* faces[max_font_faces];
    text_cache* text;
};

// The largest size accepted, in pixels; larger glyphs would be absurd and
// their canvases huge.
constexpr double max_font_size = 2048.0;
// The smallest size whose 26.6 value still fits 32 bits. Sizes below one
// pixel are raised to one pixel by FreeType, so this only guards the
// conversion.
constexpr double min_font_size = -33554432.0;

// Opens face 0 of the file at the size in pixels (kept as a float). nullptr
// when the file can't be opened as a font, the size is not finite or too
// large, or memory runs out. Sizes at or below zero open: FreeType raises
// the character size to one pixel and the line height follows its formula.
font_face* font_open(const char* path, double size);
// The same with fallback files after the first (at most max_font_faces in
// all; more are ignored). Only the first must open: a fallback that does
// not is passed over when it is first needed.
font_face* font_open_chain(const char* const* paths, int count, double size);
void font_close(font_face* font);

// The extent of the text in pixels.
int64_t font_measure(font_face* font, const char* text);

// Lays the text out and draws its coverage into the font's scratch plane
// (extent x line height, cleared first), which stays valid until the next
// text of this font. Returns the extent (nothing is drawn when it or the
// line height is not positive), or -1 when memory runs out or the text is
// too wide for a canvas.
int64_t font_cover(font_face* font, const char* text, coverage_plane* plane);
// Gives back scratch room that a huge text made the font take.
void font_trim(font_face* font);

// Draws the text into the canvas (text extent x line height; its previous
// contents do not matter) in the colour, with the glyph coverage in the
// alpha channel. False, with the canvas untouched, when the text is empty
// or memory runs out.
bool font_render(font_face* font, const char* text, image_view canvas, rgba colour);

// Draws the text onto dst with its top-left corner at (x, y), giving the
// pixels that blending the canvas of font_render there would give, without
// making that canvas. Returns the text extent.
int64_t font_draw(font_face* font, const char* text, image_view dst, int x, int y, rgba colour);
