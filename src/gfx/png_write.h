// PNG files written from canvases and sample arrays (stb_image_write).
#pragma once

#include <cstdint>
#include <string>

// Encodes width x height pixels of `channels` bytes each (1 grey, 2 grey
// and alpha, 3 RGB, 4 RGBA), rows top to bottom with no gaps, as a PNG
// file into *out. 0, or -1 for a bad size or channel count or a failed
// encoding (*out is left empty then).
int png_encode(const uint8_t* samples, int width, int height, int channels, std::string* out);
