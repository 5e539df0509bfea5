// The tangent frame and the normal a normal map's texel gives in it.
#include "math/tangent_space.h"

#include <cmath>

#include "math/sampling.h"

namespace {

// v without its part along the unit vector n, of unit length; false when
// nothing (or no finite direction) is left.
bool perpendicularUnit(const Vector3& v, const Vector3& n, Vector3& out) {
    Vector3 p = v - n * v.dot(n);
    const double length = p.length();
    if (!(length > 0) || !std::isfinite(length)) return false;
    out = p * (1.0 / length);
    return true;
}

}  // namespace

TangentFrame tangentFrame(const Vector3& normal, const Vector3& alongU, const Vector3& alongV) {
    TangentFrame frame;
    frame.normal = normal;
    if (!perpendicularUnit(alongU, normal, frame.tangent)) frame.tangent = frameAround(normal).u;
    frame.bitangent = normal.cross(frame.tangent);
    if (frame.bitangent.dot(alongV) < 0) frame.bitangent = -frame.bitangent;
    return frame;
}

Vector3 fromTangentSpace(const TangentFrame& frame, double x, double y, double z) {
    Vector3 n = frame.tangent * x + frame.bitangent * y + frame.normal * z;
    const double length = n.length();
    if (!(length > 0) || !std::isfinite(length)) return frame.normal;
    return n * (1.0 / length);
}
