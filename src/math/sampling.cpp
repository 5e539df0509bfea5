#include "math/sampling.h"

#include <cmath>

#include "math/constants.h"

namespace {

// Distinct odd constants keep keys that differ only in the order of their
// words apart.
constexpr std::uint64_t kKeyWeights[4] = {0x9e3779b97f4a7c15ULL, 0xc2b2ae3d27d4eb4fULL, 0x165667b19e3779f9ULL,
                                          0xd6e8feb86659fd93ULL};

// The largest r with r * r <= n, for n >= 0.
int integerSquareRoot(int n) {
    int r = static_cast<int>(std::sqrt(static_cast<double>(n)));
    while (r > 0 && static_cast<long long>(r) * r > n) --r;
    while (static_cast<long long>(r + 1) * (r + 1) <= n) ++r;
    return r;
}

}  // namespace

SampleStream::SampleStream(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    std::uint64_t h = mixBits(a * kKeyWeights[0] + 1);
    h = mixBits(h ^ (b * kKeyWeights[1]));
    h = mixBits(h ^ (c * kKeyWeights[2]));
    seed_ = mixBits(h ^ (d * kKeyWeights[3]));
}

double SampleStream::at(std::uint64_t i) const {
    // The top 53 bits make a double in [0, 1) with every value equally likely.
    const std::uint64_t bits = mixBits(seed_ + (i + 1) * kKeyWeights[0]);
    return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0);
}

SamplePoint2 stratifiedPoint(int index, int count, double u, double v) {
    return StratifiedCells(count).point(index, u, v);
}

StratifiedCells::StratifiedCells(int count) {
    if (count < 1) count = 1;
    count_ = count;
    const int rows = integerSquareRoot(count);
    narrow_ = count / rows;
    const int wideRows = count - narrow_ * rows;  // rows that hold one cell more
    wideCells_ = wideRows * (narrow_ + 1);
}

SamplePoint2 StratifiedCells::point(int index, double u, double v) const {
    index %= count_;
    if (index < 0) index += count_;

    int cellsInRow = 0;
    int cellsBefore = 0;  // cells of the rows above this one
    int column = 0;
    if (index < wideCells_) {
        cellsInRow = narrow_ + 1;
        const int row = index / cellsInRow;
        column = index % cellsInRow;
        cellsBefore = row * cellsInRow;
    } else {
        cellsInRow = narrow_;
        const int rest = index - wideCells_;
        column = rest % cellsInRow;
        cellsBefore = wideCells_ + (rest / cellsInRow) * cellsInRow;
    }
    // Every cell has area 1 / count: the row is cellsInRow / count high.
    SamplePoint2 p;
    p.x = (column + u) / cellsInRow;
    p.y = (cellsBefore + v * cellsInRow) / count_;
    return p;
}

int StratifiedCells::cellAt(double x, double y) const {
    const double along = y * count_;  // in cells of the rows above
    int index = 0;
    int cellsInRow = 0;
    if (along < wideCells_) {
        cellsInRow = narrow_ + 1;
        const int row = along > 0.0 ? static_cast<int>(along / cellsInRow) : 0;
        index = row * cellsInRow;
    } else {
        cellsInRow = narrow_;
        const int rows = (count_ - wideCells_) / narrow_;
        int row = static_cast<int>((along - wideCells_) / cellsInRow);
        if (row >= rows) row = rows - 1;
        index = wideCells_ + row * cellsInRow;
    }
    int column = x > 0.0 ? static_cast<int>(x * cellsInRow) : 0;
    if (column >= cellsInRow) column = cellsInRow - 1;
    return index + column;
}

int shuffledIndex(int index, int count, std::uint32_t seed) {
    if (count <= 1) return 0;
    index %= count;
    if (index < 0) index += count;
    std::uint32_t mask = static_cast<std::uint32_t>(count - 1);
    for (int shift = 1; shift < 32; shift *= 2) mask |= mask >> shift;

    // Every step is a bijection of the values below mask + 1 (xor with a
    // constant, multiplication by an odd number, xor with the value shifted
    // right), so walking on from a value past the range ends inside it.
    std::uint32_t i = static_cast<std::uint32_t>(index);
    do {
        i ^= seed;
        i *= 0xe170893dU;
        i ^= seed >> 16;
        i ^= (i & mask) >> 4;
        i ^= seed >> 8;
        i *= 0x0929eb3fU;
        i ^= seed >> 23;
        i ^= (i & mask) >> 1;
        i *= 1U | seed >> 27;
        i *= 0x6935fa69U;
        i ^= (i & mask) >> 11;
        i *= 0x74dcb303U;
        i ^= (i & mask) >> 2;
        i *= 0x9e501cc3U;
        i ^= (i & mask) >> 2;
        i *= 0xc860a3dfU;
        i &= mask;
        i ^= i >> 5;
    } while (i >= static_cast<std::uint32_t>(count));
    // A rotation by the seed last (reduced first, so that the sum cannot wrap).
    const auto n = static_cast<std::uint32_t>(count);
    return static_cast<int>((i + seed % n) % n);
}

SamplePoint2 squareToDisc(const SamplePoint2& p) {
    const double a = 2.0 * p.x - 1.0;
    const double b = 2.0 * p.y - 1.0;
    if (a == 0.0 && b == 0.0) return SamplePoint2{};
    double r = 0.0;
    double phi = 0.0;
    if (std::fabs(a) > std::fabs(b)) {
        r = a;
        phi = (kPi / 4.0) * (b / a);
    } else {
        r = b;
        phi = (kPi / 2.0) - (kPi / 4.0) * (a / b);
    }
    return SamplePoint2{r * std::cos(phi), r * std::sin(phi)};
}

OrthonormalFrame frameAround(const Vector3& w) {
    // Start from the world axis least aligned with w, so the cross product
    // stays well away from zero.
    const double ax = std::fabs(w[0]);
    const double ay = std::fabs(w[1]);
    const double az = std::fabs(w[2]);
    Vector3 helper(1.0, 0.0, 0.0);
    if (ay <= ax && ay <= az)
        helper = Vector3(0.0, 1.0, 0.0);
    else if (az <= ax && az <= ay)
        helper = Vector3(0.0, 0.0, 1.0);
    OrthonormalFrame frame;
    frame.u = w.cross(helper);
    const double length = frame.u.length();
    if (length > 0.0) frame.u = frame.u * (1.0 / length);
    frame.v = w.cross(frame.u);
    return frame;
}

Point3 discPoint(const Point3& centre, const OrthonormalFrame& frame, double radius, const SamplePoint2& p) {
    return centre + (frame.u * (radius * p.x) + frame.v * (radius * p.y));
}

Vector3 conePoint(const Vector3& axis, const OrthonormalFrame& frame, double cosHalfAngle, const SamplePoint2& p) {
    // Uniform in solid angle: cos(theta) uniform in [cosHalfAngle, 1].
    const double cosTheta = 1.0 - p.x * (1.0 - cosHalfAngle);
    const double sinSquared = 1.0 - cosTheta * cosTheta;
    const double sinTheta = sinSquared > 0.0 ? std::sqrt(sinSquared) : 0.0;
    const double phi = 2.0 * kPi * p.y;
    return axis * cosTheta + (frame.u * std::cos(phi) + frame.v * std::sin(phi)) * sinTheta;
}
