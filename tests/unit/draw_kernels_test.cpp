// Every vector form of the row kernels against the scalar rule: every
// pair of alphas once, then random rows of many lengths (1 pixel, odd
// lengths, lengths around the register widths) at unaligned starts. The
// buffers carry guard bytes past the row, which no kernel may touch.
#include "gfx/kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Gathers the SSE2 and AVX2 sets whose getters return non-null, skipping the others. The scalar
// set is left out because it is the reference.
std::vector<const kernel_set*> vector_sets()
{
    std::vector<const kernel_set*> sets;
    for (const kernel_set* k : {sse2_kernels(), avx2_kernels()})
        if (k)
            sets.push_back(k);
    return sets;
}

// Bytes added after every row. Each test compares whole buffers, guards included, so a kernel
// write past the row shows up as a mismatch.
constexpr size_t guard = 64;

// Random bytes where alpha (every fourth byte when pixels) is often 0 or 255.
std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n, bool pixels)
{
    // `kind` picks 0 for a zero byte, 1 for 255, and 2 or 3 for a uniform byte. A special byte is
    // therefore 0 or 255 at least half the time.
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 3);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) {
        // In pixel mode only the alpha byte at i % 4 == 3 is special and the colour bytes are
        // uniform. Otherwise every byte is special.
        const bool special = pixels ? i % 4 == 3 : true;
        const int k = special ? kind(rng) : 3;
        v[i] = (uint8_t)(k == 0 ? 0 : k == 1 ? 255 : byte(rng));
    }
    return v;
}

// Pixel counts at, one below and one above the small powers of two, plus 100 and 257 for several
// full passes with a tail.
const size_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 64, 65, 100, 257};

TEST(RowKernels, TheChosenSetIsTheWidestAvailable)
{
    // The expected preference order is AVX2 first, then SSE2, then scalar.
    const kernel_set& k = row_kernels();
    if (avx2_kernels())
        EXPECT_EQ(&k, avx2_kernels());
    else if (sse2_kernels())
        EXPECT_EQ(&k, sse2_kernels());
    else
        EXPECT_EQ(&k, &scalar_kernels());
}

TEST(RowKernels, BlendPixelsAgreesWithTheRule)
{
    std::mt19937 rng(11);
    for (const kernel_set* k : vector_sets()) {
        // The scalar set is never in this list, so every comparison below pits one vector set
        // against the scalar one. If neither vector set exists, these loops run zero times.
        SCOPED_TRACE(k->name);
        // Every source alpha over every destination alpha, random colours.
        std::vector<uint8_t> src = random_bytes(rng, 65536 * 4, true), dst = random_bytes(rng, 65536 * 4, true);
        // The high byte of i becomes the source alpha and the low byte the destination alpha, so
        // all 65536 pairs appear once. For example, i = 0x12AB gives source 0x12 over destination
        // 0xAB.
        for (size_t i = 0; i < 65536; i++)
            src[i * 4 + 3] = (uint8_t)(i >> 8), dst[i * 4 + 3] = (uint8_t)i;
        // The kernels write in place, so the reference result is computed on a copy taken before
        // either call.
        std::vector<uint8_t> want = dst;
        scalar_kernels().blend_pixels(want.data(), src.data(), 65536);
        k->blend_pixels(dst.data(), src.data(), 65536);
        ASSERT_EQ(dst, want);

        for (size_t n : lengths)
            for (size_t offset : {0, 1, 4, 7}) {
                SCOPED_TRACE(testing::Message() << "n " << n << " offset " << offset);
                const std::vector<uint8_t> s = random_bytes(rng, n * 4 + guard, true);
                std::vector<uint8_t> got = random_bytes(rng, offset + n * 4 + guard, true);
                std::vector<uint8_t> expect = got;
                // The source starts at offset % 3, which is 0, 1, 1 and 1 for the offsets 0, 1, 4
                // and 7. Source and destination are therefore misaligned independently.
                scalar_kernels().blend_pixels(expect.data() + offset, s.data() + offset % 3, n);
                k->blend_pixels(got.data() + offset, s.data() + offset % 3, n);
                ASSERT_EQ(got, expect);
            }

        // Pictures come in patches: runs of transparent, opaque or mixed
        // source pixels over runs of opaque or mixed destination pixels,
        // so that whole registers take the shortcuts, and some just miss.
        for (int round = 0; round < 400; round++) {
            // Between 1 and 80 pixels, with the destination shifted by 0 to 3 bytes.
            const size_t n = 1 + rng() % 80, offset = rng() % 4;
            std::vector<uint8_t> s = random_bytes(rng, n * 4 + guard, true);
            std::vector<uint8_t> got = random_bytes(rng, offset + n * 4 + guard, true);
            for (std::vector<uint8_t>* v : {&s, &got}) {
                // Only the destination row starts at `offset`, matching where the kernel is
                // pointed below.
                const size_t start = v == &got ? offset : 0;
                for (size_t i = 0; i < n;) {
                    // Kind 0 makes a transparent run, 1 an opaque run, and 2 leaves the random
                    // alphas. Destination runs are never forced transparent because of the `kind
                    // == 0` exclusion. The min clamps the last run at n, and i may overshoot n,
                    // which ends the loop.
                    const size_t run = 1 + rng() % 20, kind = rng() % 3;
                    for (size_t j = i; j < std::min(n, i + run); j++)
                        if (kind < 2 && !(v == &got && kind == 0))
                            (*v)[start + j * 4 + 3] = kind == 0 ? 0 : 255;
                    i += run;
                }
            }
            std::vector<uint8_t> want = got;
            // Here the source always starts at byte 0 of `s`.
            scalar_kernels().blend_pixels(want.data() + offset, s.data(), n);
            k->blend_pixels(got.data() + offset, s.data(), n);
            ASSERT_EQ(got, want) << "n " << n;
        }
    }
}

TEST(RowKernels, BlendSolidAgreesWithTheRule)
{
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const kernel_set* k : vector_sets()) {
        SCOPED_TRACE(k->name);
        // Each colour alpha a is paired with destination alphas 0 to 255, one per pixel, in a
        // single 256-pixel call.
        for (int a = 0; a < 256; a++) {
            // Each colour alpha over every destination alpha.
            const rgba c = {(uint8_t)byte(rng), (uint8_t)byte(rng), (uint8_t)byte(rng), (uint8_t)a};
            std::vector<uint8_t> got = random_bytes(rng, 256 * 4, true);
            for (size_t i = 0; i < 256; i++)
                got[i * 4 + 3] = (uint8_t)i;
            std::vector<uint8_t> want = got;
            scalar_kernels().blend_solid(want.data(), 256, c);
            k->blend_solid(got.data(), 256, c);
            ASSERT_EQ(got, want) << "alpha " << a;
        }
        for (size_t n : lengths)
            for (size_t offset : {0, 1, 4, 7})
                for (int opaque_rows = 0; opaque_rows < 2; opaque_rows++) {
                    SCOPED_TRACE(testing::Message() << "n " << n << " offset " << offset);
                    const rgba c = {(uint8_t)byte(rng), (uint8_t)byte(rng), (uint8_t)byte(rng), (uint8_t)byte(rng)};
                    std::vector<uint8_t> got = random_bytes(rng, offset + n * 4 + guard, true);
                    // Sets every fourth byte of the whole buffer, guards included, to 255,
                    // counting from the start of the vector.
                    if (opaque_rows) // the all-opaque shortcut
                        for (size_t i = 3; i < got.size(); i += 4)
                            got[i] = 255;
                    std::vector<uint8_t> want = got;
                    scalar_kernels().blend_solid(want.data() + offset, n, c);
                    k->blend_solid(got.data() + offset, n, c);
                    ASSERT_EQ(got, want);
                }
    }
}

TEST(RowKernels, CoverAgreesWithTheRule)
{
    std::mt19937 rng(13);
    for (const kernel_set* k : vector_sets()) {
        SCOPED_TRACE(k->name);
        // Every coverage over every alpha, as 256 rows of 256.
        std::vector<uint8_t> s(65536), got(65536);
        // Row y of the source holds coverage y and column x of the destination holds x. The single
        // 256 by 256 call therefore meets every coverage over every value. For example, i = 0x0305
        // is row 3, column 5.
        for (size_t i = 0; i < 65536; i++)
            s[i] = (uint8_t)(i >> 8), got[i] = (uint8_t)i;
        std::vector<uint8_t> want = got;
        scalar_kernels().cover(want.data(), 256, s.data(), 256, 256, 256);
        k->cover(got.data(), 256, s.data(), 256, 256, 256);
        ASSERT_EQ(got, want);

        // Blocks of rows with strides wider than the rows, unaligned.
        for (size_t n : lengths)
            for (size_t offset : {0, 1, 5}) {
                SCOPED_TRACE(testing::Message() << "n " << n << " offset " << offset);
                // Strides exceed n, so the gap bytes between rows must survive unchanged just as
                // the guards must. For example, n = 5 gives 2 rows, a source stride of 8 and a
                // destination stride of 22.
                const size_t rows = 1 + n % 4, s_stride = n + 3, d_stride = n + 17;
                const std::vector<uint8_t> src = random_bytes(rng, rows * s_stride + guard, false);
                std::vector<uint8_t> dst = random_bytes(rng, offset + rows * d_stride + guard, false);
                std::vector<uint8_t> expect = dst;
                scalar_kernels().cover(expect.data() + offset, (ptrdiff_t)d_stride, src.data(), (ptrdiff_t)s_stride, n, rows);
                k->cover(dst.data() + offset, (ptrdiff_t)d_stride, src.data(), (ptrdiff_t)s_stride, n, rows);
                ASSERT_EQ(dst, expect);
            }
    }
}

TEST(RowKernels, ColourCoverageAgreesWithTheRule)
{
    std::mt19937 rng(14);
    std::uniform_int_distribution<int> byte(0, 255);
    // Coverage values 0 to 255 in one row, so each colour alpha a meets every coverage.
    std::vector<uint8_t> every(256);
    for (size_t i = 0; i < 256; i++)
        every[i] = (uint8_t)i;
    for (const kernel_set* k : vector_sets()) {
        SCOPED_TRACE(k->name);
        for (int a = 0; a < 256; a++) {
            const rgba c = {(uint8_t)byte(rng), (uint8_t)byte(rng), (uint8_t)byte(rng), (uint8_t)a};
            // Four output bytes per coverage value. Both buffers start zeroed, so any byte one
            // kernel leaves unwritten differs only if the other writes it.
            std::vector<uint8_t> got(256 * 4), want(256 * 4);
            scalar_kernels().colour_coverage(want.data(), every.data(), 256, c);
            k->colour_coverage(got.data(), every.data(), 256, c);
            ASSERT_EQ(got, want) << "alpha " << a;
        }
        for (size_t n : lengths) {
            const rgba c = {(uint8_t)byte(rng), (uint8_t)byte(rng), (uint8_t)byte(rng), (uint8_t)byte(rng)};
            const std::vector<uint8_t> cov = random_bytes(rng, n, false);
            // Starting three bytes in keeps the destination off four-byte alignment relative to
            // the vector's data.
            std::vector<uint8_t> got = random_bytes(rng, 3 + n * 4 + guard, false);
            std::vector<uint8_t> want = got;
            scalar_kernels().colour_coverage(want.data() + 3, cov.data(), n, c);
            k->colour_coverage(got.data() + 3, cov.data(), n, c);
            ASSERT_EQ(got, want) << "n " << n;
        }
    }
}

// Lanes started at the first 16 points of a walk, as draw_lines.cpp
// starts them; the offsets must be the walk's points, step after step.
line_lanes start_lanes(int64_t major, int64_t minor, int32_t major_step, int32_t minor_step)
{
    line_lanes s;
    for (int j = 0; j < line_lanes::count; j++) {
        // Point j has moved `(2*minor*j + major) / (2*major)` minor steps, which is
        // `j*minor/major` rounded with halves going up. `frac` keeps the remainder. For example,
        // major 7, minor 3, j = 2 gives n = 19, moved 1 and frac 5.
        const int64_t n = 2 * minor * j + major, moved = n / (2 * major);
        s.offset[j] = (int32_t)(j * major_step + moved * minor_step);
        s.frac[j] = (int32_t)(n % (2 * major));
    }
    // Advancing every lane by 16 points adds 16 major steps and `32*minor / (2*major)` minor
    // steps, with `rem` left over. For 7:3 that is 6 minor steps with rem 12. The 64-bit products
    // keep the majors near 2^28 from overflowing.
    s.step = (int32_t)(16 * major_step + (32 * minor / (2 * major)) * minor_step);
    s.minor_step = minor_step;
    s.rem = (int32_t)(32 * minor % (2 * major));
    s.two_major = (int32_t)(2 * major);
    return s;
}

TEST(RowKernels, LineOffsetsFollowTheSteps)
{
    std::mt19937 rng(15);
    struct slope {
        int64_t major, minor;
    };
    // The fixed slopes cover flat (minor 0), diagonal (minor equal to major) and near-diagonal or
    // near-flat lines whose majors approach 2^28.
    std::vector<slope> slopes = {{1, 0}, {1, 1}, {2, 1}, {7, 3}, {16, 15}, {31, 16}, {1000, 999}, {(1 << 28) - 1, (1 << 28) - 3},
        {(1 << 28) - 1, 1}};
    for (int i = 0; i < 200; i++) {
        // Odd rounds use majors up to 40 and even rounds majors up to 5000, each with a minor from
        // 0 to major.
        const int64_t major = 1 + rng() % (i % 2 ? 40 : 5000);
        slopes.push_back({major, (int64_t)(rng() % (major + 1))});
    }
    for (const slope& sl : slopes) {
        SCOPED_TRACE(testing::Message() << "major " << sl.major << " minor " << sl.minor);
        // One of two major steps and one of two minor steps are chosen at random, with opposite
        // signs available, so both walk directions get tested.
        const int32_t major_step = rng() % 2 ? 7680 : -4, minor_step = rng() % 2 ? 4 : -7684;
        const size_t groups = 1 + rng() % 9;
        line_lanes want_lanes = start_lanes(sl.major, sl.minor, major_step, minor_step);
        std::vector<int32_t> want(16 * groups);
        scalar_kernels().line_offsets(want.data(), groups, &want_lanes);
        for (size_t k = 0; k < want.size(); k++) {
            // Checks the scalar kernel against the closed form for every point k, not only the
            // lane starts. For example, major 2, minor 1, k = 1 gives (2 + 2) / 4 = 1 minor step.
            const int64_t moved = (2 * sl.minor * (int64_t)k + sl.major) / (2 * sl.major);
            ASSERT_EQ(want[k], (int32_t)(k * major_step + moved * minor_step)) << "point " << k;
        }
        for (const kernel_set* kset : vector_sets()) {
            line_lanes lanes = start_lanes(sl.major, sl.minor, major_step, minor_step);
            std::vector<int32_t> got(16 * groups);
            // In two calls, so that the lanes carry over.
            kset->line_offsets(got.data(), 1, &lanes);
            // When groups is 1 this second call is asked for zero groups and must leave the output
            // and lanes as they are.
            kset->line_offsets(got.data() + 16, groups - 1, &lanes);
            ASSERT_EQ(got, want) << kset->name;
            // After both calls the lane state must match, byte for byte, the scalar state after
            // its single call covering all groups.
            ASSERT_EQ(memcmp(&lanes, &want_lanes, sizeof lanes), 0) << kset->name;
        }
    }
}

TEST(RowKernels, FillWordsWritesExactlyTheRun)
{
    for (size_t n : lengths) {
        // The run starts 4 bytes in, and every byte outside it must keep 0xA5.
        std::vector<uint8_t> got(4 + n * 4 + guard, 0xA5), want = got;
        fill_words(got.data() + 4, n, 0x11223344u);
        for (size_t i = 0; i < n; i++)
            want[4 + i * 4] = 0x44, want[5 + i * 4] = 0x33, want[6 + i * 4] = 0x22, want[7 + i * 4] = 0x11;
        ASSERT_EQ(got, want) << "n " << n;
    }
}

} // namespace
