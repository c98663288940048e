// Text layout over made-up glyph metrics, the UTF-8 step decoder, the line
// height and glyph placement rules, glyph bitmaps of every pixel mode,
// glyph coverage drawn into a plane and the plane coloured.
#include "gfx/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(DecodeCodePoint, StepsOverOneCodePoint)
{
    struct decode_case {
        std::string text;
        uint32_t code_point;
        size_t length;
    };
    const decode_case cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9x", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80x", 0xFFFFFF80, 1},                 // stray continuation byte, alone
        {"\xBF", 0xFFFFFFBF, 1},
        {"\xC3", 0x03, 1},                        // cut short: stops at the terminator
        {"\xE2\x82", 0x82, 2},
        {"\xF0\x9F\x98", (0x1F << 6 | 0x18), 3},
        {"\xC3" "A", 3 * 64 + 1, 2},              // continuation bits not checked
        {"\xFF\x80\x80\x80", 7u << 18, 4},
    };
    for (const auto& c : cases) {
        uint32_t code_point = 0;
        const char* next = decode_code_point(c.text.c_str(), &code_point);
        EXPECT_EQ(code_point, c.code_point) << c.text;
        EXPECT_EQ(size_t(next - c.text.c_str()), c.length) << c.text;
    }
}

// Glyphs with made-up metrics: A = 1, W = 2, j = 3, space = 4, f = 5;
// everything else is glyph 0.
class fake_glyphs final : public glyph_source {
public:
    uint32_t glyph_index(uint32_t code_point) override
    {
        const auto it = index_.find(code_point);
        return it == index_.end() ? 0 : it->second;
    }
    glyph_metrics metrics(uint32_t glyph) override { return metrics_.at(glyph); }
    int32_t kerning(uint32_t left, uint32_t right) override
    {
        const auto it = kerning_.find({left, right});
        return it == kerning_.end() ? 0 : it->second;
    }

private:
    std::map<uint32_t, uint32_t> index_ = {{'A', 1}, {'W', 2}, {'j', 3}, {' ', 4}, {'f', 5}};
    std::map<uint32_t, glyph_metrics> metrics_ = {
        {0, {5, 5, 0}}, {1, {7, 6, 0}}, {2, {10, 10, 0}}, {3, {4, 3, -1}}, {4, {3, 0, 0}},
        {5, {3, 6, 0}},
    };
    std::map<std::pair<uint32_t, uint32_t>, int32_t> kerning_ = {
        {{1, 2}, -2}, {{2, 1}, -3}, {{2, 2}, -50}, {{0, 1}, -4},
    };
};

void record_glyph(void* context, uint32_t glyph, int64_t left_edge)
{
    static_cast<std::vector<std::pair<uint32_t, int64_t>>*>(context)->push_back({glyph, left_edge});
}

TEST(LayoutText, PlacesGlyphsAndMeasures)
{
    struct layout_case {
        const char* text;
        int64_t extent;
        std::vector<std::pair<uint32_t, int64_t>> placed; // glyph, left edge
    };
    const layout_case cases[] = {
        {"", 0, {}},
        // j is pushed right until its left edge is at 0.
        {"jA W", 25, {{3, 0}, {1, 5}, {4, 12}, {2, 15}}},
        {"AWA", 19, {{1, 0}, {2, 5}, {1, 12}}},
        {"Aj", 10, {{1, 0}, {3, 6}}},         // a negative bearing inside the line is kept
        {"WW", 10, {{2, 0}, {2, 0}}},         // kerning never takes the pen below 0
        {"\x80" "A", 12, {{0, 0}, {1, 5}}},   // no kerning after glyph 0
        {"Af", 13, {{1, 0}, {5, 7}}},         // the last glyph's ink wider than its advance
        {"A\n", 12, {{1, 0}, {0, 7}}},        // a newline is a glyph like any other
    };
    for (const auto& c : cases) {
        fake_glyphs glyphs;
        std::vector<std::pair<uint32_t, int64_t>> placed;
        EXPECT_EQ(layout_text(c.text, glyphs, record_glyph, &placed), c.extent) << c.text;
        EXPECT_EQ(placed, c.placed) << c.text;
        EXPECT_EQ(layout_text(c.text, glyphs), c.extent) << "without a visitor: " << c.text;
    }
}

TEST(LineHeight, FloorOfScaledHeightPlusOne)
{
    struct height_case {
        int height, ascender, descender, units_per_em;
        float size;
        int32_t line_height;
    };
    const height_case cases[] = {
        {1200, 0, 0, 1000, 10.0f, 13},     // not the nearest integer (12)
        {1200, 0, 0, 1000, 7.5f, 10},
        {2384, 0, 0, 2048, 13.0f, 16},
        {0, 900, -300, 1000, 10.0f, 13},   // no height: ascender - descender
        {-1, 900, -300, 1000, 10.0f, 13},
        {1200, 0, 0, 1000, 0.0f, 1},
        {1200, 0, 0, 1000, -10.0f, -12},   // halves round away from zero
        {1200, 0, 0, 0, 10.0f, INT32_MAX}, // no units per EM: saturates, no overflow
        {0, 0, 0, 0, 10.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line_height_for(c.height, c.ascender, c.descender, c.units_per_em, c.size),
            c.line_height)
            << c.height << " at " << c.size;
}

TEST(GlyphTop, AscenderLineMinusBitmapTopTruncated)
{
    EXPECT_EQ(glyph_top_for(1000, 1000, 10.0f, 10), 0);
    EXPECT_EQ(glyph_top_for(1000, 1000, 10.0f, 9), 1); // one pixel below the ascender line
    EXPECT_EQ(glyph_top_for(1901, 2048, 16.0f, 12), 2); // 2.85 truncated
    EXPECT_EQ(glyph_top_for(1000, 1000, 10.0f, 12), 0); // above the line: raised to 0
    EXPECT_EQ(glyph_top_for(1000, 0, 10.0f, 12), INT32_MAX);
}

FT_Bitmap bitmap_of(unsigned char mode, unsigned rows, unsigned width, int pitch, std::vector<uint8_t>& bytes)
{
    FT_Bitmap b = {};
    b.pixel_mode = mode;
    b.rows = rows;
    b.width = width;
    b.pitch = pitch;
    b.buffer = bytes.data();
    b.num_grays = 256;
    return b;
}

struct image_result {
    int32_t width, top, rows;
    std::vector<uint8_t> coverage;
    bool operator==(const image_result&) const = default;
};

image_result make(const FT_Bitmap& b, int32_t top, int32_t line_height)
{
    glyph_image* g = make_glyph_image(b, top, line_height);
    EXPECT_NE(g, nullptr);
    if (!g)
        return {};
    image_result r{g->width, g->top, g->rows, {}};
    // Rows are stride bytes apart, padded with at least 16 zeros.
    EXPECT_GE(g->stride, g->width + 16);
    for (int32_t y = 0; y < g->rows; y++) {
        const uint8_t* row = g->coverage + size_t(y) * g->stride;
        r.coverage.insert(r.coverage.end(), row, row + g->width);
        for (int32_t x = g->width; x < g->stride; x++)
            EXPECT_EQ(row[x], 0) << "padding of row " << y;
    }
    free(g);
    return r;
}

TEST(GlyphImage, ConvertsEveryPixelModeRowByPitch)
{
    // 8-bit grey with padding at the end of each row (pitch 4, width 3).
    std::vector<uint8_t> grey = {1, 2, 3, 99, 4, 5, 6, 99};
    EXPECT_EQ(make(bitmap_of(FT_PIXEL_MODE_GRAY, 2, 3, 4, grey), 0, 10),
        (image_result{3, 0, 2, {1, 2, 3, 4, 5, 6}}));
    // The same rows stored bottom-up.
    std::vector<uint8_t> upside = {4, 5, 6, 99, 1, 2, 3, 99};
    EXPECT_EQ(make(bitmap_of(FT_PIXEL_MODE_GRAY, 2, 3, -4, upside), 0, 10),
        (image_result{3, 0, 2, {1, 2, 3, 4, 5, 6}}));
    // 1-bit, most significant bit first, 10 pixels across two bytes; the
    // padding bits are set and must not show.
    std::vector<uint8_t> mono = {0b10110000, 0b01111111, 0xFF, 0b01000000, 0b10111111, 0xFF};
    EXPECT_EQ(make(bitmap_of(FT_PIXEL_MODE_MONO, 2, 10, 3, mono), 1, 10),
        (image_result{10, 1, 2,
            {255, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0}}));
    std::vector<uint8_t> grey2 = {0b00011011};
    EXPECT_EQ(make(bitmap_of(FT_PIXEL_MODE_GRAY2, 1, 4, 1, grey2), 0, 1),
        (image_result{4, 0, 1, {0, 85, 170, 255}}));
    std::vector<uint8_t> grey4 = {0x0F, 0x80};
    EXPECT_EQ(make(bitmap_of(FT_PIXEL_MODE_GRAY4, 1, 3, 2, grey4), 0, 1),
        (image_result{3, 0, 1, {0, 255, 136}}));
    std::vector<uint8_t> bgra = {1, 2, 3, 40, 5, 6, 7, 80};
    EXPECT_EQ(make(bitmap_of(FT_PIXEL_MODE_BGRA, 1, 2, 8, bgra), 0, 1),
        (image_result{2, 0, 1, {40, 80}}));
    std::vector<uint8_t> lcd = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(make(bitmap_of(FT_PIXEL_MODE_LCD, 1, 6, 6, lcd), 0, 1), (image_result{6, 0, 0, {}}));
}

TEST(GlyphImage, CutAtTheBottomOfTheLine)
{
    std::vector<uint8_t> grey = {1, 2, 3, 4};
    EXPECT_EQ(make(bitmap_of(FT_PIXEL_MODE_GRAY, 4, 1, 1, grey), 2, 4), (image_result{1, 2, 2, {1, 2}}));
    EXPECT_EQ(make(bitmap_of(FT_PIXEL_MODE_GRAY, 4, 1, 1, grey), 4, 4), (image_result{1, 4, 0, {}}));
    EXPECT_EQ(make(bitmap_of(FT_PIXEL_MODE_GRAY, 4, 1, 1, grey), 0, -3), (image_result{1, 0, 0, {}}));
    std::vector<uint8_t> none;
    EXPECT_EQ(make(bitmap_of(FT_PIXEL_MODE_GRAY, 0, 0, 0, none), 0, 4), (image_result{0, 0, 0, {}}));
}

TEST(CoverGlyph, DrawsCoverageByTheRuleAndClips)
{
    // A 4 x 3 plane of alphas; a 5 x 1 glyph at row 1 whose last column
    // falls off the plane. The plane's spare bytes past its width may
    // take anything; the bytes of the other rows may not change.
    const int64_t stride = 4 + 16;
    std::vector<uint8_t> plane(stride * 3, 7);
    const uint8_t row1[] = {0, 255, 100, 128};
    std::copy(row1, row1 + 4, plane.begin() + stride);
    std::vector<uint8_t> coverage = {99, 200, 0, 128, 50};
    coverage.resize(32, 0);
    glyph_image glyph{5, 1, 1, 32, coverage.data()};
    const coverage_plane view{plane.data(), 4, 3, stride};

    cover_glyph(view, glyph, 0);
    cover_glyph(view, glyph, 4); // wholly right of the plane: nothing
    glyph.width = 0;
    cover_glyph(view, glyph, 0); // an empty glyph draws nothing

    // Transparent takes the coverage; opaque stays opaque; coverage 0
    // leaves the pixel; otherwise a + A(255 - a)/256 (128 over 128 = 191).
    const uint8_t expected[] = {99, 255, 100, 191};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(plane[stride + i], expected[i]) << "pixel " << i;
    for (int64_t i = 0; i < stride; i++) {
        EXPECT_EQ(plane[i], 7) << "row 0 byte " << i;
        EXPECT_EQ(plane[2 * stride + i], 7) << "row 2 byte " << i;
    }

    // Starting left of the plane: the glyph's first columns are cut.
    std::vector<uint8_t> clear(stride, 0);
    glyph = glyph_image{5, 0, 1, 32, coverage.data()};
    cover_glyph(coverage_plane{clear.data(), 4, 1, stride}, glyph, -1);
    EXPECT_EQ(std::vector<uint8_t>(clear.begin(), clear.begin() + 4), (std::vector<uint8_t>{200, 0, 128, 50}));
}

// A line's glyphs drawn at once against cover_glyph one after the other:
// random glyphs (some wider than 16, some empty, some cut by the plane's
// edges) at left edges that mostly follow each other and sometimes
// overlap the glyphs before.
TEST(CoverGlyphs, GiveWhatCoveringEachInTurnGives)
{
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; round++) {
        const int64_t height = 1 + rng() % 20, width = 1 + rng() % 120, stride = width + 16 + rng() % 20;
        std::vector<std::vector<uint8_t>> bytes;
        std::vector<glyph_image> images;
        std::vector<placed_image> placed;
        const size_t count = rng() % 12;
        bytes.reserve(count), images.reserve(count);
        int64_t x = (int64_t)(rng() % 4) - 2;
        for (size_t k = 0; k < count; k++) {
            const int32_t w = (int32_t)(rng() % 24), rows = (int32_t)(rng() % 22), top = (int32_t)(rng() % 6) - 1;
            const int32_t g_stride = ((w + 31) & ~15);
            bytes.emplace_back((size_t)g_stride * (size_t)std::max(rows, 1), 0);
            for (int32_t r = 0; r < rows; r++)
                for (int32_t c = 0; c < w; c++)
                    bytes.back()[(size_t)r * g_stride + c] = (uint8_t)(rng() % 3 == 0 ? 0 : byte(rng));
            images.push_back(glyph_image{w, top, rows, g_stride, bytes.back().data()});
            placed.push_back(placed_image{&images.back(), x});
            // Mostly the next glyph starts right of this one; sometimes
            // inside it, or before it.
            x += rng() % 4 == 0 ? -(int64_t)(rng() % 8) : w + (int64_t)(rng() % 3);
        }
        std::vector<uint8_t> want((size_t)(stride * height), 0), got = want;
        for (const placed_image& p : placed)
            cover_glyph(coverage_plane{want.data(), width, height, stride}, *p.image, p.left_edge);
        cover_glyphs(coverage_plane{got.data(), width, height, stride}, placed.data(), placed.size());
        ASSERT_EQ(got, want) << "round " << round;
    }
}

TEST(ColourPlane, ScalesTheColourAlphaByTheCoverage)
{
    const int64_t stride = 3 + 16;
    std::vector<uint8_t> plane(stride * 2, 0);
    const uint8_t cov[] = {0, 200, 255, 1, 128, 254};
    for (int i = 0; i < 6; i++)
        plane[(i / 3) * stride + i % 3] = cov[i];
    std::vector<uint8_t> canvas(3 * 2 * 4, 0xEE);
    colour_plane(coverage_plane{plane.data(), 3, 2, stride}, image_view{canvas.data(), 3, 2}, rgba{10, 20, 30, 200});
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(canvas[i * 4], 10);
        EXPECT_EQ(canvas[i * 4 + 1], 20);
        EXPECT_EQ(canvas[i * 4 + 2], 30);
        EXPECT_EQ(canvas[i * 4 + 3], cov[i] * 200 / 255) << "pixel " << i; // 200 gives 156
    }
}

} // namespace
