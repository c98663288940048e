// stb_image is compiled into this unit from its installed header (static,
// so it stays private here) with its memory taken through a limit: while
// an image decodes, no single block may be larger than an image of the
// size its header gives can need. The largest honest blocks are the
// output of a PNG's compressed data (up to 8 bytes a pixel and a byte a
// row, at 16 bits a channel), the compressed data itself gathered from its
// chunks (a buffer that doubles, so up to twice that when the data is
// stored uncompressed) and an HDR image's floats (16 bytes a pixel).
// Without the limit, a PNG of 4 x 3 pixels whose data inflates without
// end had the decoder double its buffer to hundreds of megabytes and
// spend seconds before it gave up.
#include "gfx/image_decode.h"
#include "gfx/pixels.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// The largest block the decoder may take now.
thread_local size_t block_limit = 0;

// Headers are read with the decoders' own state and tables (tens of KB).
constexpr size_t header_limit = size_t(1) << 20;

void* limited_malloc(size_t size)
{
    return size <= block_limit ? std::malloc(size) : nullptr;
}

void* limited_realloc(void* block, size_t size)
{
    return size <= block_limit ? std::realloc(block, size) : nullptr;
}

} // namespace

#define STBI_MALLOC(size) limited_malloc(size)
#define STBI_REALLOC(block, size) limited_realloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

// stb_image 2.27 builds a JPEG Huffman table (a DHT segment) from the
// numbers of codes of each length without checking that they add up to
// at most 256, the room in its table: larger numbers write past the table
// into the decoder's other state, pointers included. Such a table is not
// valid JPEG. This walks the stream's segments as stb_image reads them
// (before the frame, between scans and after them) and says false when
// one holds such a table; next() gives the stream's bytes, -1 at its end.
template <typename Next>
bool jpeg_tables_fit(Next next)
{
    int c = next();
    if (c != 0xFF)
        return true; // not JPEG
    do
        c = next();
    while (c == 0xFF);
    if (c != 0xD8)
        return true;
    for (;;) {
        c = next();
        if (c < 0)
            return true;
        if (c != 0xFF)
            continue; // scan data, or bytes between segments that stb_image skips
        int marker;
        do
            marker = next();
        while (marker == 0xFF);
        // Ends, and markers without a length: stuffed bytes, restarts.
        if (marker < 0 || marker == 0xD9)
            return true;
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        const int high = next(), low = next();
        if (low < 0)
            return true;
        long left = (long(high) << 8 | low) - 2;
        if (marker == 0xC4) {
            // Tables as long as the segment has bytes left, as stb_image reads them.
            while (left > 0) {
                next(); // class and number
                // Past the end stb_image reads zeros.
                int codes = 0;
                for (int i = 0; i < 16; i++)
                    codes += std::max(next(), 0);
                if (codes > 256)
                    return false;
                left -= 17 + codes;
                for (int i = 0; i < codes; i++)
                    next();
            }
        }
        for (; left > 0; left--)
            if (next() < 0)
                return true;
    }
}

// Bytes stb_image may be given: an int's worth, with JPEG tables that fit.
bool memory_checked(const uint8_t* data, size_t size)
{
    size_t at = 0;
    return size > 0 && size <= INT_MAX && jpeg_tables_fit([&] { return at < size ? int(data[at++]) : -1; });
}

// The largest block an image of w x h pixels needs (see the top), with
// room for the decoders' tables.
size_t image_block_limit(int w, int h)
{
    return 16 * size_t(w) * size_t(h) + 16 * size_t(h) + header_limit;
}

// Decodes with the size read first and the limit set from it. info and
// load are stb_image's calls for the one source.
template <typename Info, typename Load>
bool decode(Info info, Load load, decoded_image* out)
{
    *out = decoded_image{};
    int w = 0, h = 0, n = 0;
    block_limit = header_limit;
    const bool known = info(&w, &h, &n) && image_size_allowed(w, h);
    block_limit = known ? image_block_limit(w, h) : 0;
    uint8_t* samples = known ? load(&w, &h, &n) : nullptr;
    block_limit = 0;
    if (!samples)
        return false;
    // The size is checked again: a file may have changed since its header
    // was read.
    if (!image_size_allowed(w, h) || n <= 0) {
        stbi_image_free(samples);
        return false;
    }
    *out = decoded_image{samples, w, h, n};
    return true;
}

} // namespace

bool decode_image_file(const char* path, decoded_image* out)
{
    *out = decoded_image{};
    // One open file for the check and the decoding.
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    bool ok = jpeg_tables_fit([file] { return std::getc(file); });
    if (ok) {
        std::rewind(file);
        ok = decode([file](int* w, int* h, int* n) { return stbi_info_from_file(file, w, h, n) != 0; },
                    [file](int* w, int* h, int* n) { return stbi_load_from_file(file, w, h, n, 0); }, out);
    }
    std::fclose(file);
    return ok;
}

bool decode_image_memory(const uint8_t* data, size_t size, decoded_image* out)
{
    *out = decoded_image{};
    if (!memory_checked(data, size))
        return false;
    const int length = int(size);
    return decode([&](int* w, int* h, int* n) { return stbi_info_from_memory(data, length, w, h, n) != 0; },
                  [&](int* w, int* h, int* n) { return stbi_load_from_memory(data, length, w, h, n, 0); }, out);
}

bool image_memory_size(const uint8_t* data, size_t size, int* w, int* h)
{
    if (!memory_checked(data, size))
        return false;
    int n = 0;
    block_limit = header_limit;
    const bool known = stbi_info_from_memory(data, int(size), w, h, &n) != 0;
    block_limit = 0;
    return known;
}

void free_decoded(decoded_image* image)
{
    stbi_image_free(image->samples);
    *image = decoded_image{};
}
