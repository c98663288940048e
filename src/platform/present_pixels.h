// The pixel conversion between the window buffer (bytes R, G, B, A, as
// every canvas) and a 32-bit X server image of the usual TrueColor layout
// (the word 0x00RRGGBB: bytes B, G, R and one unused, in memory).
#pragma once

#include <cstddef>
#include <cstdint>

// Writes n pixels from s into d as words (r << 16) | (g << 8) | b, keeping
// the fourth byte (the unused one for the server) as it was in s. The
// ranges do not overlap.
void rgba_to_xrgb(uint8_t* d, const uint8_t* s, size_t n);
