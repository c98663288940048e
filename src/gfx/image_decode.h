// Image files decoded to samples: PNG, JPEG, GIF (its first frame), BMP,
// TGA, PSD, PIC, PNM and HDR, by stb_image.
#pragma once

#include <cstddef>
#include <cstdint>

struct decoded_image {
    uint8_t* samples = nullptr; // width * height * channels bytes, rows top to bottom
    int width = 0, height = 0, channels = 0;
};

// Decodes the image in the file at path, or in size bytes at data. False,
// with nothing to free, when it is not an image these formats read, when
// its header gives a size that image_size_allowed refuses (checked before
// anything is decoded), or when decoding it would take more memory than
// an image of that size needs: a few bytes of compressed data can claim
// gigabytes of output, and such a file is refused once its output passes
// what its size allows instead of when the memory runs out. A JPEG whose
// Huffman table holds more codes than a table has room for is refused
// before it is read (the decoder would write past the table).
bool decode_image_file(const char* path, decoded_image* out);
bool decode_image_memory(const uint8_t* data, size_t size, decoded_image* out);

void free_decoded(decoded_image* image);

// The size the header of the image in the bytes gives, read as the
// decoding reads it (with the same refusals of malformed tables); false
// when it is not an image these formats read.
bool image_memory_size(const uint8_t* data, size_t size, int* w, int* h);
