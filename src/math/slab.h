// The slab test of a box against a stretch of a ray, for callers that only
// need to know that a ray surely misses a box: cheap, conservative.
#pragma once

#include <algorithm>
#include <cmath>

// False only when no point o + d t with t0 <= t <= t1 lies in the box
// [lo, hi], even allowing for the rounding of a test that computes such a
// point as o + d * t: each axis's entry and exit distances are widened by a
// margin many times that rounding. True for a ray or an end that is not a
// finite number. Six divisions at most; nothing is allocated.
inline bool slabMayMeet(const double o[3], const double d[3], const double lo[3], const double hi[3], double t0,
                        double t1) {
    if (std::isnan(t0) || std::isnan(t1) || std::isinf(t0)) return true;
    double enter = t0;
    double exit = t1;
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(o[a]) || !std::isfinite(d[a])) return true;
        if (d[a] == 0) {
            if (o[a] < lo[a] || o[a] > hi[a]) return false;
            continue;
        }
        double near = (lo[a] - o[a]) / d[a];
        double far = (hi[a] - o[a]) / d[a];
        if (near > far) std::swap(near, far);
        // A quotient is within two units in the last place; a point computed
        // as o + d t is within one of its coordinates' sizes, which is
        // (|o| + |d t|) / |d| in distance.
        const double slack =
            1e-12 * (std::fabs(near) + std::fabs(far) + (std::fabs(o[a]) + std::fabs(lo[a]) + std::fabs(hi[a])) /
                                                            std::fabs(d[a])) +
            1e-300;
        enter = std::max(enter, near - slack);
        exit = std::min(exit, far + slack);
    }
    return !(enter > exit);
}
