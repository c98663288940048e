// TinyMT32 over one process-wide state.
#include "parlour/rng.h"

namespace {

// status[0..3], then the parameters mat1, mat2 and tmat, which stay 0. They
// are kept so that the steps below read as the published algorithm.
struct tinymt32 {
    uint32_t status[4];
    uint32_t mat1, mat2, tmat;
};

tinymt32 state;

void next_state(tinymt32& s)
{
    uint32_t y = s.status[3];
    uint32_t x = (s.status[0] & 0x7fffffffu) ^ s.status[1] ^ s.status[2];
    x ^= x << 1;
    y ^= (y >> 1) ^ x;
    s.status[0] = s.status[1];
    s.status[1] = s.status[2];
    s.status[2] = x ^ (y << 10);
    s.status[3] = y;
    if (y & 1) {
        s.status[1] ^= s.mat1;
        s.status[2] ^= s.mat2;
    }
}

uint32_t temper(const tinymt32& s)
{
    uint32_t t1 = s.status[0] + (s.status[2] >> 8); // an addition, not an XOR
    uint32_t t0 = s.status[3] ^ t1;
    if (t1 & 1)
        t0 ^= s.tmat;
    return t0;
}

} // namespace

void rng_seed(uint32_t seed)
{
    tinymt32& s = state;
    s.status[0] = seed;
    s.status[1] = s.mat1;
    s.status[2] = s.mat2;
    s.status[3] = s.tmat;
    for (uint32_t i = 1; i < 8; i++) {
        uint32_t p = s.status[(i - 1) & 3];
        s.status[i & 3] ^= i + 1812433253u * (p ^ (p >> 30));
    }
    // Period certification: an all-zero state would never leave zero.
    if ((s.status[0] & 0x7fffffffu) == 0 && s.status[1] == 0 && s.status[2] == 0 && s.status[3] == 0) {
        s.status[0] = 'T';
        s.status[1] = 'I';
        s.status[2] = 'N';
        s.status[3] = 'Y';
    }
    for (int i = 0; i < 8; i++)
        next_state(s);
}

uint32_t rng_next_u32()
{
    next_state(state);
    return temper(state);
}

double rng_next_unit()
{
    return rng_next_u32() * (1.0 / 4294967296.0);
}
