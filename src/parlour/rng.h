// The engine's random generator: TinyMT32 with its three parameters 0, so a
// seed gives the same sequence on every run and every machine.
#pragma once

#include <cstdint>

void rng_seed(uint32_t seed);
uint32_t rng_next_u32();
// The next output times 2^-32: a double in [0, 1) with 32-bit resolution.
double rng_next_unit();
