#include "gfx/png_write.h"

#include <stb_image_write.h>

namespace {

void append(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

} // namespace

int png_encode(const uint8_t* samples, int width, int height, int channels, std::string* out)
{
    out->clear();
    if (!samples || width <= 0 || height <= 0 || channels < 1 || channels > 4)
        return -1;
    // The row length is an int in stb_image_write.
    if (int64_t(width) * channels > INT32_MAX)
        return -1;
    // Speed over size: the least search effort stb_image_write has (it
    // raises lower levels to 5) and no row filters. A full-HD screen of text
    // then takes about a quarter of the default's time (under 40 ms of CPU
    // here), for a file a few per cent larger. Process-wide settings, and
    // this is their one user.
    stbi_write_png_compression_level = 5;
    stbi_write_force_png_filter = 0;
    if (!stbi_write_png_to_func(append, out, width, height, channels, samples, width * channels)) {
        out->clear();
        return -1;
    }
    return 0;
}
