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

#include <climits>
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
    return decode([&](int* w, int* h, int* n) { return stbi_info(path, w, h, n) != 0; },
                  [&](int* w, int* h, int* n) { return stbi_load(path, w, h, n, 0); }, out);
}

bool decode_image_memory(const uint8_t* data, size_t size, decoded_image* out)
{
    if (size == 0 || size > INT_MAX) {
        *out = decoded_image{};
        return false;
    }
    const int length = int(size);
    return decode([&](int* w, int* h, int* n) { return stbi_info_from_memory(data, length, w, h, n) != 0; },
                  [&](int* w, int* h, int* n) { return stbi_load_from_memory(data, length, w, h, n, 0); }, out);
}

void free_decoded(decoded_image* image)
{
    stbi_image_free(image->samples);
    *image = decoded_image{};
}
