// Geometry shared by the shapes built around the z axis of their frame (the
// cylinder, the cone and the torus): the nearest distance a hit may have,
// the angle-to-fraction mapping behind their texture coordinates, the axial
// bump frame, the single-precision height test of the cylinder and cone
// walls, and the reading and writing of their fields.
#pragma once

#include <iosfwd>

#include "math/tuple.h"

// Intersection candidates closer than this along the ray are ignored, so a
// ray leaving a surface does not hit the surface it starts on.
constexpr double kMinHitDistance = 0.00001;

// The direction of (x, y) as a fraction of a full turn counter-clockwise from
// +x, in [0, 1): 0 along +x, 0.25 along +y, 0.5 along -x. The zero vector
// and the -y direction both give 0.75.
double angleFraction(double x, double y);

// Texture coordinate of point p on a surface around the vertical axis
// through center: u goes once around the axis starting at +y (0.25 towards
// -x, 0.5 towards -y, 0.75 towards +x; the axis itself gives 0.5), v is the
// height above center divided by height. Both are clamped to [0, 1]; a
// height of 0 gives v = 0.
TexCoord2 axialTexCoord(const Point3& p, const Point3& center, double height);

// The tangent frame for bump mapping at unit normal n: tangentV = +z and
// tangentU = tangentV x n normalized. Where n is parallel to z the frame
// falls back to tangentU = +y and tangentV = n x tangentU.
void axialBumpFrame(const Vector3& n, Vector3& tangentV, Vector3& tangentU);

// Whether a height z above the base lies in [0, height], both ends included,
// once z is rounded to single precision (heights beyond the range of a float
// never do).
bool withinHeight(double z, double height);

// The real roots of a t^2 + b t + c = 0 in ascending order; returns how many
// (0 to 2). When a is exactly 0 (a ray parallel to a cylinder's axis or to a
// cone's generator) the equation is linear and has at most one root.
int ascendingRoots(double a, double b, double c, double roots[2]);

// Whether a ray with this direction arrives at the surface from outside:
// the direction and the outward normal point against each other.
inline bool arrivesFromOutside(const Vector3& direction, const Vector3& outwardNormal) {
    return direction.dot(outwardNormal) <= 0.0;
}

// The fields that follow the flags of a cylinder, cone or torus: the centre,
// then two numbers (radius and height, or the two radii). Reading writes
// "ERROR: <className>: unknown stream error" when the stream fails; writing
// puts each field on a line of its own after two blanks.
void readAxialFields(std::istream& in, const char* className, Point3& center, double& first, double& second);
std::ostream& writeAxialFields(std::ostream& out, const Point3& center, double first, double second);
