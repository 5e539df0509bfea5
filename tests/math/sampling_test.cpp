#include "math/sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

struct Cell {
    double x0, y0, x1, y1;
};

// The cell of `index` among `count`: the corners the jitter reaches.
Cell cellOf(int index, int count) {
    const SamplePoint2 low = stratifiedPoint(index, count, 0.0, 0.0);
    const SamplePoint2 high = stratifiedPoint(index, count, 1.0, 1.0);
    return Cell{low.x, low.y, high.x, high.y};
}

}  // namespace

TEST(SampleStream, IsAFunctionOfItsKeyAndIndexOnly) {
    const SampleStream a(3, 7, 0, 0);
    const SampleStream b(3, 7, 0, 0);
    for (std::uint64_t i = 0; i < 100; ++i) EXPECT_EQ(a.at(i), b.at(i)) << i;
    // Reading out of order changes nothing.
    const double later = a.at(50);
    EXPECT_EQ(a.at(3), b.at(3));
    EXPECT_EQ(a.at(50), later);

    // Keys that differ in one word, or only in the order of their words, give
    // other numbers.
    std::set<double> firsts;
    for (const SampleStream& s : {SampleStream(3, 7, 0, 0), SampleStream(7, 3, 0, 0), SampleStream(3, 7, 1, 0),
                                  SampleStream(3, 7, 0, 1), SampleStream(0, 0, 3, 7), SampleStream(4, 7, 0, 0)})
        firsts.insert(s.at(0));
    EXPECT_EQ(firsts.size(), 6u);
}

TEST(SampleStream, NumbersAreUniformInTheUnitInterval) {
    // Over many keys, like the pixels of a picture: the mean, and the share in
    // each tenth of the interval.
    constexpr int kCount = 40000;
    double sum = 0.0;
    std::vector<int> tenths(10, 0);
    for (int i = 0; i < kCount; ++i) {
        const double u = SampleStream(static_cast<std::uint64_t>(i % 200), static_cast<std::uint64_t>(i / 200), 0, 0)
                             .at(static_cast<std::uint64_t>(i % 3));
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        sum += u;
        ++tenths[static_cast<int>(u * 10)];
    }
    EXPECT_NEAR(sum / kCount, 0.5, 0.01);
    for (int t = 0; t < 10; ++t) EXPECT_NEAR(tenths[t], kCount / 10, kCount / 50) << "tenth " << t;
}

TEST(StratifiedPoint, CellsOfEqualAreaTileTheSquare) {
    for (int count : {1, 2, 3, 5, 7, 8, 9, 10, 16, 17, 31, 64, 100, 4096}) {
        std::vector<Cell> cells;
        double area = 0.0;
        for (int k = 0; k < count; ++k) {
            const Cell c = cellOf(k, count);
            EXPECT_GE(c.x0, 0.0);
            EXPECT_GE(c.y0, 0.0);
            EXPECT_LE(c.x1, 1.0 + 1e-12);
            EXPECT_LE(c.y1, 1.0 + 1e-12);
            EXPECT_NEAR((c.x1 - c.x0) * (c.y1 - c.y0), 1.0 / count, 1e-12) << count << " cell " << k;
            area += (c.x1 - c.x0) * (c.y1 - c.y0);
            cells.push_back(c);
        }
        EXPECT_NEAR(area, 1.0, 1e-9) << count;
        if (count > 100) continue;
        // No two cells overlap, so with the total area of 1 they tile the square.
        for (int a = 0; a < count; ++a)
            for (int b = a + 1; b < count; ++b) {
                const double w = std::min(cells[a].x1, cells[b].x1) - std::max(cells[a].x0, cells[b].x0);
                const double h = std::min(cells[a].y1, cells[b].y1) - std::max(cells[a].y0, cells[b].y0);
                EXPECT_FALSE(w > 1e-12 && h > 1e-12) << count << ": cells " << a << " and " << b;
            }
    }
}

TEST(StratifiedPoint, SquareCountsGiveTheRegularGrid) {
    // 4 x 4: cell k is column k % 4, row k / 4.
    for (int k = 0; k < 16; ++k) {
        const SamplePoint2 p = stratifiedPoint(k, 16, 0.5, 0.25);
        EXPECT_DOUBLE_EQ(p.x, (k % 4 + 0.5) / 4) << k;
        EXPECT_DOUBLE_EQ(p.y, (k / 4 + 0.25) / 4) << k;
    }
    // Out-of-range indices and counts stay inside the square.
    const SamplePoint2 wrapped = stratifiedPoint(17, 16, 0.5, 0.5);
    const SamplePoint2 first = stratifiedPoint(1, 16, 0.5, 0.5);
    EXPECT_EQ(wrapped.x, first.x);
    EXPECT_EQ(wrapped.y, first.y);
    const SamplePoint2 single = stratifiedPoint(-3, 0, 0.25, 0.75);
    EXPECT_EQ(single.x, 0.25);
    EXPECT_EQ(single.y, 0.75);
}

TEST(StratifiedPoint, EveryPointIsFoundInItsOwnCell) {
    for (int count : {1, 2, 3, 5, 7, 8, 10, 16, 17, 31, 64, 100, 4096}) {
        const StratifiedCells cells(count);
        for (int k = 0; k < count; ++k)
            for (const double uv : {0.01, 0.5, 0.99}) {
                const SamplePoint2 p = cells.point(k, uv, 1.0 - uv);
                const SamplePoint2 q = stratifiedPoint(k, count, uv, 1.0 - uv);
                ASSERT_EQ(p.x, q.x);
                ASSERT_EQ(p.y, q.y);
                ASSERT_EQ(cells.cellAt(p.x, p.y), k) << count << " cell " << k << " at " << uv;
            }
    }
}

TEST(ShuffledIndex, EverySeedGivesAPermutation) {
    // Powers of two, counts just past one (the walk past the range), a
    // count of one and the largest sample count.
    for (const int count : {1, 2, 3, 16, 17, 31, 4096}) {
        int unchanged = 0;
        for (const std::uint32_t seed : {0u, 1u, 0x9e3779b9u, 0xffffffffu}) {
            std::set<int> seen;
            for (int i = 0; i < count; ++i) {
                const int j = shuffledIndex(i, count, seed);
                EXPECT_TRUE(j >= 0 && j < count) << count << " " << seed << " " << i;
                seen.insert(j);
                if (j == i) ++unchanged;
            }
            EXPECT_EQ(seen.size(), static_cast<std::size_t>(count)) << count << " " << seed;
        }
        // A shuffle, not the identity: few places stay put.
        if (count >= 16) {
            EXPECT_LT(unchanged, count) << count;
        }
    }
    EXPECT_EQ(shuffledIndex(17, 16, 5), shuffledIndex(1, 16, 5));
    EXPECT_EQ(shuffledIndex(-1, 16, 5), shuffledIndex(15, 16, 5));
    EXPECT_EQ(shuffledIndex(3, 0, 5), 0);
}

TEST(SquareToDisc, KeepsAreasInProportion) {
    const SamplePoint2 centre = squareToDisc(SamplePoint2{0.5, 0.5});
    EXPECT_EQ(centre.x, 0.0);
    EXPECT_EQ(centre.y, 0.0);
    for (const SamplePoint2& corner : {SamplePoint2{1, 0.5}, SamplePoint2{0.5, 1}, SamplePoint2{0, 0.5}}) {
        const SamplePoint2 p = squareToDisc(corner);
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12);
    }
    // A fine grid of the square: every point lands in the disc, a quarter of
    // them within half the radius, and each quadrant of the disc gets a quarter.
    constexpr int kSide = 200;
    int inner = 0;
    int quadrant[4] = {0, 0, 0, 0};
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) {
            const SamplePoint2 p = squareToDisc(SamplePoint2{(i + 0.5) / kSide, (j + 0.5) / kSide});
            const double r = std::hypot(p.x, p.y);
            ASSERT_LE(r, 1.0 + 1e-12);
            if (r < 0.5) ++inner;
            ++quadrant[(p.x < 0 ? 1 : 0) + (p.y < 0 ? 2 : 0)];
        }
    EXPECT_NEAR(inner, kSide * kSide / 4, kSide * kSide / 100);
    for (int q = 0; q < 4; ++q) EXPECT_NEAR(quadrant[q], kSide * kSide / 4, kSide * kSide / 100) << q;
}

TEST(FrameAround, IsOrthonormalForEveryAxis) {
    for (Vector3 w : {Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(1, 2, 3),
                      Vector3(-0.3, 0.001, 0.2)}) {
        w.normalize();
        const OrthonormalFrame f = frameAround(w);
        EXPECT_NEAR(f.u.length(), 1.0, 1e-12);
        EXPECT_NEAR(f.v.length(), 1.0, 1e-12);
        EXPECT_NEAR(f.u.dot(w), 0.0, 1e-12);
        EXPECT_NEAR(f.v.dot(w), 0.0, 1e-12);
        EXPECT_NEAR(f.u.dot(f.v), 0.0, 1e-12);
        // Right-handed: u x v = w.
        const Vector3 c = f.u.cross(f.v);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], w[i], 1e-12);
    }
}

TEST(DiscAndCone, PointsLieOnTheDiscAndInsideTheCone) {
    Vector3 axis(1, -1, 2);
    axis.normalize();
    const OrthonormalFrame frame = frameAround(axis);
    const Point3 centre(1, 2, 3);
    const double cosHalf = std::cos(10.0 * 3.141592653589793 / 180.0);
    for (int k = 0; k < 64; ++k) {
        const SamplePoint2 cell = stratifiedPoint(k, 64, 0.3, 0.7);
        const Point3 p = discPoint(centre, frame, 0.5, squareToDisc(cell));
        const Vector3 offset(centre, p);
        EXPECT_NEAR(offset.dot(axis), 0.0, 1e-12);  // in the plane facing along the axis
        EXPECT_LE(offset.length(), 0.5 + 1e-12);

        const Vector3 d = conePoint(axis, frame, cosHalf, cell);
        EXPECT_NEAR(d.length(), 1.0, 1e-12);
        EXPECT_GE(d.dot(axis), cosHalf - 1e-12);
    }
    // The square's bottom edge gives the axis itself, the top edge the rim.
    const Vector3 along = conePoint(axis, frame, cosHalf, SamplePoint2{0.0, 0.3});
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(along[i], axis[i], 1e-15);
    EXPECT_NEAR(conePoint(axis, frame, cosHalf, SamplePoint2{1.0, 0.3}).dot(axis), cosHalf, 1e-12);
}
