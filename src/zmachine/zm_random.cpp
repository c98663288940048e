// SplitMix64: a good spread of low bits for small ranges, from any seed.
#include "zmachine/zm_random.h"

#include <chrono>

namespace {

uint64_t splitmix(uint64_t* state)
{
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

void zm_random_seed(zm_random* r, uint32_t seed)
{
    if (seed == 0)
        seed = uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()) | 1;
    r->state = seed;
    r->cycle = 0;
    r->counter = 0;
}

void zm_random_predictable(zm_random* r, uint32_t seed)
{
    r->counter = 0;
    if (seed < 1000) {
        r->cycle = seed;
        return;
    }
    r->cycle = 0;
    r->state = seed;
}

uint16_t zm_random_next(zm_random* r, uint16_t range)
{
    if (range == 0)
        return 0;
    if (r->cycle) {
        uint32_t value = r->counter + 1;
        r->counter = (r->counter + 1) % r->cycle;
        return uint16_t((value - 1) % range + 1);
    }
    // Multiply-shift rather than a remainder: no bias worth naming for
    // ranges below 2^15.
    uint64_t bits = splitmix(&r->state) >> 32;
    return uint16_t((bits * range >> 32) + 1);
}
