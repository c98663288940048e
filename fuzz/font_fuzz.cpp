// Fonts from strangers and hostile text. The first byte chooses the size
// and whether the rest of the input is text for a real font (DejaVu Sans,
// installed with the player's dependencies) or "text, a zero byte, then a
// font file" (mostly the tiny seed fonts, mutated). The text is measured
// and drawn into a canvas allocated at exactly its size, so that
// AddressSanitizer sees a write one byte past it. Measuring twice (cold
// and cached metrics) must agree, and the drawn canvas must hold only the
// colour.
#include "fuzz_support.h"
#include "gfx/font.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const target = "font_fuzz";
const char* const real_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Sizes in pixels; hostile ones included (0, negative, fractions). The
// largest stays small enough to keep the run fast.
const double sizes[] = {12, 0, -3, 0.4, 7.5, 1, 33, 64};

// Larger canvases are measured but not drawn, to keep each run short.
constexpr int64_t max_drawn_pixels = int64_t(1) << 22;

void measure_and_draw(font_face* font, const std::string& text)
{
    const int64_t extent = font_measure(font, text.c_str());
    if (font_measure(font, text.c_str()) != extent)
        fuzz_fail(target, "measuring twice gave two extents");
    if (extent <= 0 || extent > INT32_MAX || font->line_height <= 0 || extent * font->line_height > max_drawn_pixels)
        return;
    const size_t bytes = size_t(extent) * size_t(font->line_height) * 4;
    // Exactly the canvas, on the heap: one byte more is an overrun.
    auto* pixels = static_cast<uint8_t*>(calloc(bytes, 1));
    if (!pixels)
        return;
    const rgba colour = {10, 20, 30, 200};
    font_render(font, text.c_str(), image_view{pixels, int(extent), font->line_height}, colour);
    for (size_t i = 0; i < bytes; i += 4)
        if (pixels[i] != 10 || pixels[i + 1] != 20 || pixels[i + 2] != 30 || pixels[i + 3] > 200)
            fuzz_fail(target, "a pixel is not the text colour");
    free(pixels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz_scratch("font");
    if (size < 1)
        return 0;
    const double font_size = sizes[data[0] % 8];
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const size_t rest_size = size - 1;

    if (data[0] & 0x80) {
        // Hostile text on a real face with kerning and many glyphs; one open
        // face per size, kept for the whole run like a game's fonts.
        static font_face* faces[8];
        font_face*& face = faces[data[0] % 8];
        if (!face && !(face = font_open(real_font, font_size)))
            fuzz_fail(target, "DejaVu Sans does not open");
        measure_and_draw(face, std::string(rest, rest_size));
        return 0;
    }
    const char* nul = static_cast<const char*>(memchr(rest, 0, rest_size));
    const size_t text_size = nul ? size_t(nul - rest) : rest_size;
    const std::string text(rest, text_size);
    const size_t font_offset = nul ? text_size + 1 : rest_size;
    fuzz_write_file(path, rest + font_offset, rest_size - font_offset);
    font_face* font = font_open(path.c_str(), font_size);
    if (!font)
        return 0;
    measure_and_draw(font, text.empty() ? "AB\xC3\xA9\x80 CBA\nW" : text);
    font_close(font);
    return 0;
}
