// Helpers for the Z-machine tests: tiny hand-made story images, the
// compiled test stories, and a machine driven with canned input.
#pragma once

#include "zmachine/zm_machine.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// A story image with an empty dictionary, one object, globals, and code at
// 0x400 (the first instruction). Dynamic memory ends at 0x400, so code and
// everything after it is static.
struct zm_test_story {
    std::vector<uint8_t> bytes;
    uint32_t code = 0x400;

    explicit zm_test_story(int version = 5, size_t size = 0x800) : bytes(size, 0)
    {
        bytes[0] = uint8_t(version);
        put16(0x04, 0x400); // high memory
        put16(0x06, 0x400); // first instruction
        put16(0x08, 0x300); // dictionary: no separators, 7 or 9-byte entries, none
        bytes[0x301] = version <= 3 ? 7 : 9;
        put16(0x0A, 0x240); // objects
        put16(0x0C, 0x40);  // globals
        put16(0x0E, 0x400); // static memory
        put16(0x1A, 0);     // no length: verify and the size check stay quiet
    }

    void put16(uint32_t a, uint16_t v)
    {
        bytes[a] = uint8_t(v >> 8);
        bytes[a + 1] = uint8_t(v);
    }

    // Instructions (and data) from `at`, 0x400 by default.
    zm_test_story& code_at(uint32_t at, std::initializer_list<uint8_t> b)
    {
        std::copy(b.begin(), b.end(), bytes.begin() + at);
        return *this;
    }
    zm_test_story& program(std::initializer_list<uint8_t> b) { return code_at(code, b); }
};

inline std::vector<uint8_t> zm_read_test_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A compiled test story from the build (tests/zmachine/stories).
inline std::vector<uint8_t> zm_compiled_story(const std::string& name)
{
    return zm_read_test_file(std::string(LANTERNIX_ZSTORIES) + "/" + name);
}

// The lower window's text since the last call, without the echoed input.
inline std::string zm_take_text(zm_machine* m)
{
    zm_output out;
    zm_take_output(m, &out);
    std::string text;
    for (const auto& run : out.runs)
        if (!(run.style & zm_style_input))
            text += run.text;
    return text;
}

// Runs until the machine stops for input or for good.
inline zm_status zm_run_to_stop(zm_machine* m)
{
    zm_status s;
    while ((s = zm_run(m, 1u << 20)) == zm_status_running) {
    }
    return s;
}
