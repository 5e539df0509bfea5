#include "render/shadow_probe.h"

#include <cmath>

#include "model/shape_group.h"

ShadowProbe::ShadowProbe(const Intersection& rec, const ShapeGroup& root, BlockerHint* hint)
    : rec_(rec), root_(root), hint_(hint), start_(rec.hitPoint + rec.normal * kRayEpsilon) {}

double ShadowProbe::query(double far) {
    return hint_ != nullptr ? root_.occluderDistanceWith(shadow_, kRayEpsilon, far, *hint_)
                            : root_.occluderDistance(shadow_, kRayEpsilon, far);
}

bool ShadowProbe::shadowedFrom(const Point3& position) { return shadowedFrom(lightPathTo(position, rec_.hitPoint)); }

bool ShadowProbe::shadowedFrom(const LightPath& path) {
    // The distance is compared in single precision.
    const float distance = static_cast<float>(path.distance);
    if (path.direction.dot(rec_.normal) > 0.0) return true;  // the light is behind the surface

    shadow_.ray.setOrigin(start_);
    shadow_.ray.setDirection(-path.direction);
    // The nearest hit decides; the query may stop at a first blocker that
    // settles the same comparison.
    const double t = query(distance);
    return t > kRayEpsilon && t < distance;
}

bool ShadowProbe::shadowedAlong(const Vector3& direction) {
    if (direction.dot(rec_.normal) > 0.0) return true;  // the light arrives from behind

    shadow_.ray.setOrigin(start_);
    shadow_.ray.setDirection(-direction);
    // The light is infinitely far away: any hit beyond the offset blocks it.
    return query(HUGE_VAL) > kRayEpsilon;
}

ShadowSubset::ShadowSubset(int rays, bool polar, double threshold) {
    if (rays > kMaxShadowRays) rays = kMaxShadowRays;
    int wanted = static_cast<int>(std::sqrt(static_cast<double>(rays)));
    if (wanted < 4) wanted = 4;
    // 1 / e, rounded up; a tiny threshold asks for more rays than there are.
    const double forThreshold = std::ceil(0.3679 / threshold);
    if (forThreshold > wanted) wanted = forThreshold < rays ? static_cast<int>(forThreshold) : rays;
    if (2 * wanted >= rays) return;  // not enabled: every ray is cast

    const int words = (rays + 63) / 64;
    for (int w = 0; w < words; ++w) taken_[w] = 0;
    const StratifiedCells coarse(wanted);
    const StratifiedCells cells(rays);
    for (int i = 0; i < wanted; ++i) {
        const SamplePoint2 p =
            polar ? SamplePoint2{i % 2 == 0 ? 0.3 : 0.8, (i + 0.5) / wanted} : coarse.point(i, 0.5, 0.5);
        int index = cells.cellAt(p.x, p.y);
        // Two points in one cell: the next cell free.
        while (contains(index)) index = (index + 1) % rays;
        taken_[index >> 6] |= std::uint64_t{1} << (index & 63);
        indices_[size_++] = index;
    }
}

int squareSide(int rays) {
    if (rays > kMaxShadowRays) rays = kMaxShadowRays;
    int side = static_cast<int>(std::sqrt(static_cast<double>(rays)));
    while (side * side > rays) --side;
    while ((side + 1) * (side + 1) <= rays) ++side;
    return side >= 2 && side * side == rays ? side : 0;
}

int firstCornerRays(int side, double threshold) {
    const double forThreshold = std::ceil(0.3679 / threshold);
    return forThreshold < side ? static_cast<int>(forThreshold) : side;
}
