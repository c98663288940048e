// TinyMT32 with parameters 0: known outputs after seeding.
#include "parlour/rng.h"

#include <gtest/gtest.h>

namespace {

TEST(Rng, FirstOutputsAfterSeeding)
{
    struct seed_case { uint32_t seed; uint32_t first[3]; };
    const seed_case cases[] = {
        {0, {1895301861u, 1624449521u, 1884589402u}},
        {1, {1604930872u, 1643955479u, 1857048859u}},
        {42, {3595496181u, 3898691403u, 1848234525u}},
    };
    for (const auto& c : cases) {
        // Reseeding before each case means each expected triple is the first three outputs after
        // that seed.
        rng_seed(c.seed);
        for (uint32_t expected : c.first)
            EXPECT_EQ(rng_next_u32(), expected) << "seed " << c.seed;
    }
}

TEST(Rng, UnitIsTheNextOutputScaledDown)
{
    rng_seed(1);
    rng_next_u32();
    // The second output after seed 1 divided by 2^32 gives a value in [0, 1).
    EXPECT_DOUBLE_EQ(rng_next_unit(), 1643955479.0 / 4294967296.0);
}

TEST(Rng, SeedingRestartsTheSequence)
{
    rng_seed(7);
    uint32_t a = rng_next_u32();
    rng_next_u32();
    // Reseeding with the same seed restarts from its first output, however many values were drawn
    // since.
    rng_seed(7);
    EXPECT_EQ(rng_next_u32(), a);
}

} // namespace
