// Text rendering with DejaVu Sans at 16 px: 200 lines of 80 characters of
// English prose, rendered with a new font (cold) and with its glyph caches
// filled (warm), and measured. Figures are lines per second.
#include "gfx/font.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every benchmark opens this fixed path and skips with an error when font_open returns null, as it
// does when the font is not installed.
const char* const dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const char* const prose =
    "The lamp had burned low by the time the keeper climbed the last of the stairs. "
    "Outside, the wind pulled at the shutters and the sea threw itself against the rocks, "
    "patient and grey, as it had done every night for as long as anyone could remember. "
    "She set the oil can down, wiped her hands on her coat and looked out over the water: "
    "no ships tonight, only the slow sweep of the beam across the waves and, far to the "
    "north, a single light that should not have been there. ";

// 200 lines of 80 characters taken from the prose at shifting offsets.
std::vector<std::string> make_lines()
{
    // Two copies back to back, so a substring starting anywhere inside the first copy still has a
    // full 80 characters after it, given the prose is longer than 80.
    const std::string text = std::string(prose) + prose;
    const size_t length = strlen(prose);
    std::vector<std::string> lines;
    for (size_t i = 0; i < 200; i++)
        lines.push_back(text.substr(i * 37 % length, 80));
    return lines;
}

const std::vector<std::string>& lines()
{
    // Built on the first call and shared by all three benchmarks afterwards.
    static const std::vector<std::string> all = make_lines();
    return all;
}

// Renders every line into a zeroed canvas of its extent, as font:text does.
void render_lines(font_face* font, std::vector<uint8_t>& canvas)
{
    for (const std::string& line : lines()) {
        const int64_t extent = font_measure(font, line.c_str());
        // The line's measured width times the font's line height, at 4 bytes a pixel; the canvas
        // only ever grows, to the widest line so far.
        const size_t bytes = size_t(extent) * size_t(font->line_height) * 4;
        if (canvas.size() < bytes)
            canvas.resize(bytes);
        // Only the bytes this line uses are zeroed, so each render starts blank however large the
        // buffer became.
        memset(canvas.data(), 0, bytes);
        font_render(font, line.c_str(), image_view{canvas.data(), int(extent), font->line_height},
            rgba{20, 20, 20, 255});
        benchmark::DoNotOptimize(canvas.data());
    }
}

// Opening and closing the font are inside the timed loop, so every round starts with empty glyph
// caches and pays for them.
void text_cold(benchmark::State& state)
{
    std::vector<uint8_t> canvas;
    for (auto _ : state) {
        font_face* font = font_open(dejavu_sans, 16.0);
        if (!font) {
            state.SkipWithError("DejaVu Sans not found");
            return;
        }
        render_lines(font, canvas);
        font_close(font);
    }
    // Items are lines, 200 per round, so the reported rate is lines per second.
    state.SetItemsProcessed(state.iterations() * int64_t(lines().size()));
}
BENCHMARK(text_cold)->Unit(benchmark::kMillisecond);

void text_warm(benchmark::State& state)
{
    font_face* font = font_open(dejavu_sans, 16.0);
    if (!font) {
        state.SkipWithError("DejaVu Sans not found");
        return;
    }
    std::vector<uint8_t> canvas;
    // One untimed pass fills the glyph caches before the timed loop.
    render_lines(font, canvas);
    for (auto _ : state)
        render_lines(font, canvas);
    state.SetItemsProcessed(state.iterations() * int64_t(lines().size()));
    font_close(font);
}
BENCHMARK(text_warm)->Unit(benchmark::kMillisecond);

void text_size(benchmark::State& state)
{
    // Measures widths only, with nothing rendered.
    font_face* font = font_open(dejavu_sans, 16.0);
    if (!font) {
        state.SkipWithError("DejaVu Sans not found");
        return;
    }
    for (auto _ : state)
        for (const std::string& line : lines())
            benchmark::DoNotOptimize(font_measure(font, line.c_str()));
    state.SetItemsProcessed(state.iterations() * int64_t(lines().size()));
    font_close(font);
}
BENCHMARK(text_size)->Unit(benchmark::kMillisecond);

} // namespace
