#include "math/noise.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace {

// The 32-bit linear congruential generator the tables are built with.
class TableRandom {
public:
    explicit TableRandom(std::int32_t seed) : state_(static_cast<std::uint32_t>(seed)) {}
    // A number from 0 to 32767.
    int next() {
        state_ = state_ * 214013u + 2531011u;  // wraps modulo 2^32
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t state_;
};

// floor(v) AND 255 as a lattice index. Inside the 32-bit range this is the
// integer conversion; beyond it (and for infinities or NaN, where the
// conversion has no defined result) the index is taken from the floor
// modulo 256, or 0.
int latticeIndex(double floored) {
    constexpr double kIntLimit = 2147483648.0;
    if (floored > -kIntLimit && floored < kIntLimit) return static_cast<int>(floored) & 255;
    if (!std::isfinite(floored)) return 0;
    double m = std::fmod(floored, 256.0);
    if (m < 0) m += 256.0;
    return static_cast<int>(m) & 255;
}

}  // namespace

NoiseTable& buildNoiseTable(NoiseTable& table, std::int32_t seed) {
    table.seed = seed;
    TableRandom random(seed);
    std::array<bool, 256> taken{};
    for (int j = 0; j < 256; ++j) {
        int k = random.next() % 256;
        while (taken[k]) k = (k + 1) & 255;
        table.permutation[j] = k;
        taken[k] = true;
    }
    for (int i = 0; i < 256; ++i) table.permutation[i + 256] = table.permutation[i];
    return table;
}

double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

double lerp(double t, double a, double b) { return a + t * (b - a); }

double grad(int hash, double x, double y, double z) {
    const int h = hash & 15;
    const double a = h < 8 ? x : y;
    const double b = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? a : -a) + ((h & 2) == 0 ? b : -b);
}

double noise(const NoiseTable& table, double x, double y, double z) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const double fz = std::floor(z);
    const int X = latticeIndex(fx);
    const int Y = latticeIndex(fy);
    const int Z = latticeIndex(fz);
    x -= fx;
    y -= fy;
    z -= fz;
    const double u = fade(x);
    const double v = fade(y);
    const double w = fade(z);

    const auto& p = table.permutation;
    const int A = p[X] + Y;
    const int AA = p[A] + Z;
    const int AB = p[A + 1] + Z;
    const int B = p[X + 1] + Y;
    const int BA = p[B] + Z;
    const int BB = p[B + 1] + Z;

    const double g1 = grad(p[AA], x, y, z);
    const double g2 = grad(p[BA], x - 1, y, z);
    const double g3 = grad(p[AB], x, y - 1, z);
    const double g4 = grad(p[BB], x - 1, y - 1, z);
    const double g5 = grad(p[AA + 1], x, y, z - 1);
    const double g6 = grad(p[BA + 1], x - 1, y, z - 1);
    const double g7 = grad(p[AB + 1], x, y - 1, z - 1);
    const double g8 = grad(p[BB + 1], x - 1, y - 1, z - 1);

    return lerp(w, lerp(v, lerp(u, g1, g2), lerp(u, g3, g4)), lerp(v, lerp(u, g5, g6), lerp(u, g7, g8)));
}
