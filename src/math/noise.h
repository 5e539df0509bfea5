// Gradient noise (improved Perlin noise) over a permutation table built
// reproducibly from a seed; procedural materials colour surfaces with it.
#pragma once

#include <array>
#include <cstdint>

struct NoiseTable {
    std::array<std::int32_t, 512> permutation{};  // 0..255 a permutation, then repeated
    std::int32_t seed = 0;
};

// Fills the table from the seed and returns it.
NoiseTable& buildNoiseTable(NoiseTable& table, std::int32_t seed);

double noise(const NoiseTable& table, double x, double y, double z);
double fade(double t);
double lerp(double t, double a, double b);
double grad(int hash, double x, double y, double z);
