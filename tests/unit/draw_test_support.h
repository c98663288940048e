// Canvases for the drawing tests: guard bytes before and after the pixels
// catch writes outside the view, random backgrounds exercise every case of
// the blend rule, and a diff names the first differing pixel.
#pragma once

#include "gfx/pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace draw_test {

constexpr uint8_t guard_byte = 0xA5;
constexpr size_t guard_size = 64;

class canvas {
public:
    canvas(int w, int h) : w_(w), h_(h), bytes_(guard_size * 2 + size_t(w) * h * 4, guard_byte)
    {
        std::fill(bytes_.begin() + guard_size, bytes_.end() - guard_size, 0);
    }

    image_view view() { return image_view{bytes_.data() + guard_size, w_, h_}; }
    int width() const { return w_; }
    int height() const { return h_; }

    rgba at(int x, int y) const
    {
        const uint8_t* p = bytes_.data() + guard_size + (size_t(y) * w_ + x) * 4;
        return rgba{p[0], p[1], p[2], p[3]};
    }

    void set(int x, int y, rgba c) { store_pixel(view().at(x, y), c); }

    bool guards_untouched() const
    {
        for (size_t i = 0; i < guard_size; i++)
            if (bytes_[i] != guard_byte || bytes_[bytes_.size() - 1 - i] != guard_byte)
                return false;
        return true;
    }

    // Pixels whose alpha is not 0, as "x,y" in row order.
    std::vector<std::pair<int, int>> lit() const
    {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < h_; y++)
            for (int x = 0; x < w_; x++)
                if (at(x, y).a != 0)
                    out.push_back({x, y});
        return out;
    }

    // Every pixel drawn from a mix of transparent, opaque and translucent
    // colours, so that drawing meets each case of the blend rule.
    void randomize(std::mt19937& rng)
    {
        std::uniform_int_distribution<int> byte(0, 255), kind(0, 3);
        for (int y = 0; y < h_; y++)
            for (int x = 0; x < w_; x++) {
                const int k = kind(rng);
                const uint8_t a = k == 0 ? 0 : k == 1 ? 255 : (uint8_t)byte(rng);
                set(x, y, rgba{(uint8_t)byte(rng), (uint8_t)byte(rng), (uint8_t)byte(rng), a});
            }
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    int w_, h_;
    std::vector<uint8_t> bytes_;
};

inline std::string describe(rgba c)
{
    std::ostringstream s;
    s << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << ')';
    return s.str();
}

// Empty when the canvases agree, else the first differing pixel.
inline std::string first_difference(const canvas& got, const canvas& want)
{
    for (int y = 0; y < want.height(); y++)
        for (int x = 0; x < want.width(); x++) {
            const rgba a = got.at(x, y), b = want.at(x, y);
            if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) {
                std::ostringstream s;
                s << "pixel " << x << ',' << y << " is " << describe(a) << ", expected " << describe(b);
                return s.str();
            }
        }
    return got.guards_untouched() ? "" : "guard bytes overwritten";
}

// A random colour; alpha is often 255 or 0, the two special cases.
inline rgba random_colour(std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 3);
    const int k = kind(rng);
    return rgba{(uint8_t)byte(rng), (uint8_t)byte(rng), (uint8_t)byte(rng),
                (uint8_t)(k == 0 ? 255 : k == 1 ? 0 : byte(rng))};
}

const rgba white = {255, 255, 255, 255};

// Alpha of every pixel of a canvas as rows of numbers, for the examples.
inline std::vector<std::vector<int>> alphas(const canvas& c)
{
    std::vector<std::vector<int>> out(c.height(), std::vector<int>(c.width()));
    for (int y = 0; y < c.height(); y++)
        for (int x = 0; x < c.width(); x++)
            out[y][x] = c.at(x, y).a;
    return out;
}

} // namespace draw_test
