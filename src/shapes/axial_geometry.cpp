// Geometry shared by the cylinder, the cone and the torus.
#include "shapes/axial_geometry.h"

#include <cfloat>
#include <cmath>
#include <istream>

#include "lexer/report.h"
#include "math/constants.h"
#include "math/roots.h"
#include "lexer/tokens.h"

// Turns points, normals and ray equations into the values that shapes around a z axis need for
// texturing, bump mapping and hit tests. The texture mapping builds on the angle helper here, and
// the other functions stand alone. They share no state: results go out through return values and
// reference or array arguments.
double angleFraction(double x, double y) {
    if (x > 0) {
        if (y >= 0) return std::atan(y / x) / kPi / 2;
        // A negative y makes the arctangent negative, so a full turn is added: (1, -1) gives
        // (-0.25 + 2) / 2 = 0.875.
        return (std::atan(y / x) / kPi + 2) / 2;
    }
    if (x < 0) return (std::atan(y / x) / kPi + 1) / 2;
    return y > 0 ? 0.25 : 0.75;
}

TexCoord2 axialTexCoord(const Point3& p, const Point3& center, double height) {
    const Vector3 d(center, p);
    double u = angleFraction(d[0], d[1]) - 0.25;
    // Directions between +x and +y fall below zero after the quarter-turn shift and wrap round: +x
    // gives 0 - 0.25, hence 0.75.
    if (u < 0) u += 1;
    // A flat shape has no height to spread v over.
    const double v = height != 0 ? d[2] / height : 0.0;
    TexCoord2 tc(u, v);
    tc.clamp(0.0, 1.0);
    return tc;
}

void axialBumpFrame(const Vector3& n, Vector3& tangentV, Vector3& tangentU) {
    tangentV = Vector3(0, 0, 1);
    tangentU = tangentV.cross(n);
    if (tangentU.length() != 0) {
        tangentU.normalize();
        return;
    }
    tangentU = Vector3(0, 1, 0);
    tangentV = n.cross(tangentU);
}

bool withinHeight(double z, double height) {
    // Rounding a double beyond the float range is not defined; such heights
    // lie outside any wall anyway.
    if (!(std::fabs(z) <= FLT_MAX)) return false;
    const double rounded = static_cast<float>(z);
    return rounded >= 0 && rounded <= height;
}

int ascendingRoots(double a, double b, double c, double roots[2]) {
    if (a == 0) {
        // With no t term left there is no single root to report, even when c is 0 too; roots stays
        // unwritten.
        if (b == 0) return 0;
        roots[0] = -c / b;
        return 1;
    }
    const double coefficients[3] = {a, b, c};
    const int count = solveQuadratic(coefficients, roots);
    if (count == 2 && roots[1] < roots[0]) {
        const double first = roots[1];
        roots[1] = roots[0];
        roots[0] = first;
    }
    return count;
}

void readAxialFields(std::istream& in, const char* className, Point3& center, double& first, double& second) {
    in >> center;
    first = readDouble(in);
    second = readDouble(in);
    if (in.fail()) report::error(report::here(), className, ": unknown stream error");
}

std::ostream& writeAxialFields(std::ostream& out, const Point3& center, double first, double second) {
    out << "  " << center << '\n';
    out << "  " << first << '\n';
    out << "  " << second << '\n';
    return out;
}
