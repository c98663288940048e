// The random number generator of the random opcode: "random" mode from a
// seed the host gives (or the clock), "predictable" mode from the story's
// seed. Small seeds count up 1, 2, ... S, 1, 2, ... as the standard
// suggests for testing; larger ones seed the generator.
#pragma once

#include <cstdint>

struct zm_random {
    uint64_t state = 0;
    uint32_t counter = 0; // predictable counting mode: the next value - 1
    uint32_t cycle = 0;   // its length S, or 0 when not counting
};

// Random mode; seed 0 takes the clock.
void zm_random_seed(zm_random* r, uint32_t seed);
// Predictable mode from the story's seed (a positive number).
void zm_random_predictable(zm_random* r, uint32_t seed);
// A number from 1 to range (range 1 to 32767).
uint16_t zm_random_next(zm_random* r, uint16_t range);
