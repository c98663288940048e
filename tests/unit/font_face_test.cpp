// Fonts opened from DejaVu Sans (package fonts-dejavu-core): sizes that
// open and sizes refused, the line height from the face's own metrics,
// files that are not fonts, kerning, and glyph caches that change nothing.
#include "gfx/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

const char* const dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct open_font {
    font_face* font;
    explicit open_font(double size, const char* path = dejavu_sans) : font(font_open(path, size)) {}
    ~open_font() { font_close(font); }
};

std::vector<uint8_t> render(font_face* font, const char* text, rgba colour = {0, 0, 0, 255})
{
    const int64_t extent = font_measure(font, text);
    std::vector<uint8_t> pixels(size_t(extent) * size_t(font->line_height) * 4, 0);
    font_render(font, text, image_view{pixels.data(), int(extent), font->line_height}, colour);
    return pixels;
}

TEST(FontOpen, RefusesSizesThatAreNotFiniteOrAbsurd)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double size : {std::nan(""), inf, -inf, 2048.5, 1e30, -1e30}) {
        open_font f(size);
        EXPECT_EQ(f.font, nullptr) << size;
    }
    // At or below zero and tiny: FreeType draws one-pixel glyphs and the
    // line height follows the formula (so at -3 it is not positive).
    for (double size : {2048.0, 0.0, 0.01, -3.0}) {
        open_font f(size);
        ASSERT_NE(f.font, nullptr) << size;
        FT_Face face = f.font->face;
        EXPECT_EQ(f.font->line_height,
            line_height_for(face->height, face->ascender, face->descender, face->units_per_EM, float(size)));
        EXPECT_GT(font_measure(f.font, "W"), 0) << size;
    }
}

TEST(FontOpen, LineHeightFromTheFaceOwnHeight)
{
    for (float size : {1.0f, 7.5f, 10.0f, 12.25f, 13.0f, 16.0f, 100.0f}) {
        open_font f(size);
        ASSERT_NE(f.font, nullptr);
        const FT_Face face = f.font->face;
        ASSERT_GT(face->height, 0);
        const float scaled = float(face->height) * size / float(face->units_per_EM);
        EXPECT_EQ(f.font->line_height, int32_t(std::floor(scaled)) + 1) << size;
        EXPECT_EQ(f.font->size, size);
    }
}

TEST(FontOpen, FilesThatAreNotFontsGiveNothing)
{
    const std::string text_file = testing::TempDir() + "not_a_font.ttf";
    FILE* out = fopen(text_file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fputs("This is not a font.\n", out);
    fclose(out);
    for (const std::string& path : {std::string("/nonexistent/font.ttf"), text_file, testing::TempDir()}) {
        open_font f(12.0, path.c_str());
        EXPECT_EQ(f.font, nullptr) << path;
    }
    remove(text_file.c_str());
}

TEST(FontMeasure, KerningOfTheFacePullsPairsTogether)
{
    open_font f(16.0);
    ASSERT_NE(f.font, nullptr);
    ASSERT_TRUE(FT_HAS_KERNING(f.font->face));
    EXPECT_EQ(font_measure(f.font, ""), 0);
    // AA has no kerning, so its extent minus A's is A's advance.
    const int64_t advance_a = font_measure(f.font, "AA") - font_measure(f.font, "A");
    EXPECT_LT(font_measure(f.font, "AV"), advance_a + font_measure(f.font, "V"));
}

TEST(FontRender, CachedGlyphsDrawAsFreshOnes)
{
    const char* text = "Hello, Wave! fj";
    open_font fresh(16.0), used(16.0);
    ASSERT_NE(fresh.font, nullptr);
    ASSERT_NE(used.font, nullptr);
    render(used.font, "jf !evaW ,olleH");
    const std::vector<uint8_t> first = render(fresh.font, text);
    EXPECT_EQ(render(used.font, text), first);
    EXPECT_EQ(render(fresh.font, text), first);
    size_t inked = 0;
    for (size_t i = 3; i < first.size(); i += 4)
        inked += first[i] != 0;
    EXPECT_GT(inked, 100u);
}

// A line of Latin, CJK and an emoji through a chain of faces: each
// character comes from the first face that has it, and none shows the
// missing-glyph box.
TEST(FontFallback, EveryCharacterOfAMixedLineHasItsGlyph)
{
    const char* const chain[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
        "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
        dejavu_sans,
    };
    for (const char* path : chain)
        if (FILE* f = fopen(path, "rb"))
            fclose(f);
        else
            GTEST_SKIP() << path << " is not installed";
    font_face* font = font_open_chain(chain, 3, 16.0);
    ASSERT_NE(font, nullptr);
    open_font serif(16.0, chain[0]);
    ASSERT_NE(serif.font, nullptr);
    // U+10FFFF is in no face: the first face's glyph 0.
    const std::vector<uint8_t> box = render(font, "\xF4\x8F\xBF\xBF");
    for (const char* c : {"A", "\xC3\xA9", "\xE4\xB8\xAD", "\xE6\x96\x87", "\xF0\x9F\x98\x80"}) {
        const std::vector<uint8_t> drawn = render(font, c);
        size_t inked = 0;
        for (size_t i = 3; i < drawn.size(); i += 4)
            inked += drawn[i] != 0;
        EXPECT_GT(inked, 10u) << c;
        EXPECT_NE(drawn, box) << c;
    }
    // The first face alone lacks the CJK characters: they are its box.
    EXPECT_EQ(render(serif.font, "\xE4\xB8\xAD"), render(serif.font, "\xF4\x8F\xBF\xBF"));
    // Glyphs of every face sit in one line of the first face's height.
    const std::vector<uint8_t> line = render(font, "A\xC3\xA9\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80");
    EXPECT_EQ(line.size() % (size_t(font->line_height) * 4), 0u);
    font_close(font);
}

// A chain whose fallbacks are missing still opens and draws from its first face.
TEST(FontFallback, MissingFallbacksArePassedOver)
{
    const char* const chain[] = {dejavu_sans, "/nonexistent/fallback.ttf"};
    font_face* font = font_open_chain(chain, 2, 16.0);
    ASSERT_NE(font, nullptr);
    open_font plain(16.0);
    EXPECT_EQ(render(font, "A\xE4\xB8\xAD"), render(plain.font, "A\xE4\xB8\xAD"));
    font_close(font);
    const char* const missing_first[] = {"/nonexistent/first.ttf", dejavu_sans};
    EXPECT_EQ(font_open_chain(missing_first, 2, 16.0), nullptr);
}

} // namespace
