/*
 * Pins gradient noise and its permutation table to known results. tableFor builds a table from a
 * seed, and noise looks up that table for a point; fade, lerp and grad are also tested alone. Most
 * comparisons are exact, so a change in the generator or in the order of arithmetic shows up even
 * in the last bit.
 */
#include "math/noise.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

NoiseTable tableFor(std::int32_t seed) {
    NoiseTable table;
    buildNoiseTable(table, seed);
    return table;
}

// The literal table entries and noise values expected for this seed belong to it alone; changing
// it means working them out again.
constexpr std::int32_t kMaterialSeed = 137777893;

}  // namespace

TEST(NoiseTable, IsAPermutationRepeatedOnce) {
    // Zero, a negative seed and the largest 32-bit value must give a full permutation too.
    for (const std::int32_t seed : {kMaterialSeed, 0, 1, -5, 2147483647}) {
        const NoiseTable table = tableFor(seed);
        EXPECT_EQ(table.seed, seed);
        std::array<int, 256> count{};
        for (int i = 0; i < 256; ++i) {
            const int value = table.permutation[i];
            // These must be fatal checks, because value indexes count on the next lines.
            ASSERT_GE(value, 0) << "seed " << seed;
            ASSERT_LT(value, 256) << "seed " << seed;
            ++count[value];
            // The second copy lets a sum such as 255 + 255 index the table without wrapping.
            EXPECT_EQ(table.permutation[i + 256], value) << "seed " << seed << " entry " << i;
        }
        for (int v = 0; v < 256; ++v) EXPECT_EQ(count[v], 1) << "seed " << seed << " value " << v;
    }
}

TEST(NoiseTable, FollowsTheGeneratorExactly) {
    // First entries worked out by hand from the generator and the probing rule.
    const NoiseTable material = tableFor(kMaterialSeed);
    const std::array<int, 8> expected = {55, 41, 98, 183, 37, 73, 134, 255};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(material.permutation[i], expected[i]) << "entry " << i;

    const NoiseTable one = tableFor(1);
    const std::array<int, 8> expectedOne = {41, 35, 190, 132, 225, 108, 214, 174};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(one.permutation[i], expectedOne[i]) << "entry " << i;
}

TEST(NoiseTable, SameSeedSameTable) {
    const NoiseTable a = tableFor(kMaterialSeed);
    const NoiseTable b = tableFor(kMaterialSeed);
    EXPECT_EQ(a.permutation, b.permutation);
    EXPECT_NE(a.permutation, tableFor(kMaterialSeed + 1).permutation);
}

TEST(Noise, ZeroAtIntegerPoints) {
    const NoiseTable table = tableFor(kMaterialSeed);
    // All three fractions are zero at a lattice point, so there is no offset for a gradient to act
    // on. The z values include both sides of the wrap at 256.
    for (int x = -3; x <= 3; ++x)
        for (int y = -3; y <= 3; ++y)
            for (int z : {-300, -1, 0, 2, 255, 256, 1000}) EXPECT_EQ(noise(table, x, y, z), 0.0) << x << ' ' << y << ' ' << z;
}

TEST(Noise, KnownValues) {
    const NoiseTable table = tableFor(kMaterialSeed);
    struct Case {
        double x, y, z, expected;
    };
    const Case cases[] = {
        {0.5, 0.25, 0.125, 0.6519855558872223},
        {-0.25, 1.75, 3.5, 0.16159439086914062},
        {10.3, -4.6, 7.9, -0.17743455095900182},
    };
    for (const Case& c : cases) EXPECT_EQ(noise(table, c.x, c.y, c.z), c.expected) << c.x << ' ' << c.y << ' ' << c.z;
}

TEST(Noise, NegativeCoordinatesUseFloor) {
    // -0.25 lies in the cell of -1 (index 255, fraction 0.75), which repeats
    // every 256 units; truncation would put it in the cell of 0.
    const NoiseTable table = tableFor(kMaterialSeed);
    // One negative axis at a time, then all three. These are binary fractions, so adding 256 is
    // exact: -0.25 becomes 255.75 and both have fraction 0.75. A value like 0.3 could round
    // differently and break the exact comparison.
    const double points[][3] = {{-0.25, 0.5, 0.5}, {0.5, -0.25, 0.5}, {0.5, 0.5, -0.25}, {-3.75, -1.5, -0.125}};
    for (const auto& p : points) {
        EXPECT_EQ(noise(table, p[0], p[1], p[2]), noise(table, p[0] + 256, p[1] + 256, p[2] + 256))
            << p[0] << ' ' << p[1] << ' ' << p[2];
    }
    // Continuous across zero.
    EXPECT_NEAR(noise(table, -1e-9, 0.3, 0.7), noise(table, 1e-9, 0.3, 0.7), 1e-7);
}

TEST(Noise, HugeCoordinatesGiveANumber) {
    const NoiseTable table = tableFor(kMaterialSeed);
    // Far outside the 32-bit lattice range the cell index is still defined.
    EXPECT_EQ(noise(table, 1e12, 0.0, 0.0), 0.0);
    // Doubles near 1e15 are 0.125 apart, so the half survives and the fraction is not simply zero.
    EXPECT_TRUE(std::isfinite(noise(table, -1e15 + 0.5, 3e10 + 0.25, 0.5)));
}

TEST(Noise, FadeAndLerp) {
    EXPECT_EQ(fade(0.0), 0.0);
    EXPECT_EQ(fade(1.0), 1.0);
    EXPECT_EQ(fade(0.5), 0.5);
    // This is 6t^5 - 15t^4 + 10t^3 at t = 0.25: 0.005859375 - 0.05859375 + 0.15625.
    EXPECT_EQ(fade(0.25), 0.103515625);
    // The weight comes first: 2 + 0.25 * (6 - 2) = 3.
    EXPECT_EQ(lerp(0.25, 2.0, 6.0), 3.0);
    EXPECT_EQ(lerp(0.0, -1.0, 5.0), -1.0);
}

TEST(Noise, GradientSelection) {
    // Different magnitudes make each pair of axes and signs give its own sum; -x + z is 99 while x
    // - z is -99.
    const double x = 1.0, y = 10.0, z = 100.0;
    struct Case {
        int hash;
        double expected;
    };
    // Only the low four bits count, so 28 acts as 12 and 255 as 15. Hashes 12 to 15 repeat the
    // directions of 0, 9, 1 and 11.
    const Case cases[] = {
        {0, x + y},   {1, -x + y},  {2, x - y},   {3, -x - y},  {4, x + z},   {5, -x + z},
        {6, x - z},   {7, -x - z},  {8, y + z},   {9, -y + z},  {10, y - z},  {11, -y - z},
        {12, y + x},  {13, -y + z}, {14, y - x},  {15, -y - z}, {28, y + x},  {255, -y - z},
    };
    for (const Case& c : cases) EXPECT_EQ(grad(c.hash, x, y, z), c.expected) << "hash " << c.hash;
}
